// The driver's own cost per call, with no I/O: a Simulate=1 session through the exported C
// functions of libQV5318_32, as Pyrova calls them. What is left is range checking, the cache,
// the session table and locks, and building each line's text.
#include "PyrovaBenchCalls.h"

#include <benchmark/benchmark.h>

namespace {

class SimulatedSession {
public:
    SimulatedSession() {
        m_status = pyrova_bench::InitializeDevice(pyrova_bench::kSimulateOptions, &m_session);
    }
    ~SimulatedSession() { QV5318_close(m_session); }
    SimulatedSession(const SimulatedSession&) = delete;
    SimulatedSession& operator=(const SimulatedSession&) = delete;

    ViSession Get() const { return m_session; }
    bool Ok(benchmark::State& state) const {
        if (m_status != VI_SUCCESS) {
            state.SkipWithError("Simulate=1 session did not open");
        }
        return m_status == VI_SUCCESS;
    }

private:
    ViSession m_session = VI_NULL;
    ViStatus m_status = VI_SUCCESS;
};

void Check(benchmark::State& state, ViStatus status) {
    if (status != VI_SUCCESS) {
        state.SkipWithError("a driver call failed");
    }
}

void BM_InitializeAndClose(benchmark::State& state) {
    for (auto _ : state) {
        ViSession session = VI_NULL;
        Check(state, pyrova_bench::InitializeDevice(pyrova_bench::kSimulateOptions, &session));
        QV5318_close(session);
    }
}
BENCHMARK(BM_InitializeAndClose);

void BM_ChannelList(benchmark::State& state) {
    SimulatedSession session;
    if (!session.Ok(state)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(QV5318_ChannelList(session.Get(), "101:110"));
    }
}
BENCHMARK(BM_ChannelList);

void BM_SetAttribute(benchmark::State& state) {
    SimulatedSession session;
    if (!session.Ok(state)) {
        return;
    }
    for (auto _ : state) {
        Check(state, QV5318_SetAttributeViInt32(session.Get(), "", QV5318_ATTR_AUTO_ZERO, 2));
    }
}
BENCHMARK(BM_SetAttribute);

void BM_ConfigureFilter(benchmark::State& state) {
    SimulatedSession session;
    if (!session.Ok(state)) {
        return;
    }
    const ViSession channels = QV5318_ChannelList(session.Get(), "101:110");
    for (auto _ : state) {
        Check(state, QV5318_ConfigureFilter(channels, 2, 10, 0.1, VI_TRUE));
    }
}
BENCHMARK(BM_ConfigureFilter);

// The 22 calls of Setup Scan; the counter gives the cost of one call.
void BM_SetupScan(benchmark::State& state) {
    SimulatedSession session;
    if (!session.Ok(state)) {
        return;
    }
    for (auto _ : state) {
        Check(state, pyrova_bench::SetupScan(session.Get()));
    }
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 22,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetupScan);

void BM_StartScan(benchmark::State& state) {
    SimulatedSession session;
    if (!session.Ok(state) || pyrova_bench::SetupScan(session.Get()) != VI_SUCCESS) {
        return;
    }
    static ViReal64 readings[pyrova_bench::kReadingCapacity];
    ViInt32 count = 0;
    for (auto _ : state) {
        Check(state, pyrova_bench::StartScan(session.Get(), readings, count));
    }
}
BENCHMARK(BM_StartScan);

void BM_ErrorMessage(benchmark::State& state) {
    ViChar text[QV5318_ERROR_MESSAGE_SIZE];
    for (auto _ : state) {
        QV5318_error_message(VI_NULL, VI_ERROR_RSRC_NFOUND, text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ErrorMessage);

} // namespace

BENCHMARK_MAIN();
