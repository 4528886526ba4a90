#include "LogRun.h"

#include "ChartData.h"
#include "DriverInstrument.h"
#include "LogLoop.h"
#include "LogOutput.h"
#include "ProcessClock.h"
#include "Progress.h"
#include "StopSignals.h"
#include "SvgChart.h"
#include "Text.h"
#include "WorkerInstrument.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qvlog {
namespace {

constexpr const char* kProgram = "qv5318-log: ";
// How long a scan in progress may still take after a stop signal before it is cut off.
constexpr Nanoseconds kScanGrace = std::chrono::seconds(2);

void Say(const std::string& text) {
    const std::string line = kProgram + text + "\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

std::string Rows(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " whole row" : " whole rows");
}

// The rows into the output (and into the chart's data when one is to be drawn).
class OutputSink final : public RowSink {
public:
    OutputSink(LogOutput& output, Format format, std::vector<int> channels, Progress& progress,
               ChartData* chart)
        : m_output(output), m_format(format), m_channels(std::move(channels)), m_progress(progress),
          m_chart(chart) {}

    std::string Write(const LogRow& row) override {
        m_progress.BeforeRow();
        const std::string problem = m_output.Write(RowText(m_format, m_channels, row));
        m_progress.AfterRow();
        if (!problem.empty()) {
            return "cannot write the log to " + m_output.Name() + ": " + problem +
                   ". Free some space or log elsewhere (--output); what was written keeps the " +
                   Rows(m_written) + " written before.";
        }
        ++m_written;
        if (m_chart != nullptr) {
            m_chart->rows.push_back(ChartRowOf(row));
        }
        return "";
    }

private:
    LogOutput& m_output;
    Format m_format;
    std::vector<int> m_channels;
    Progress& m_progress;
    ChartData* m_chart;
    std::int64_t m_written = 0;
};

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

int RunLog(const LogOptions& options) {
    StopSignals signals;
    if (const std::string problem = signals.Install(); !problem.empty()) {
        Say(problem);
        return 1;
    }
    if (!options.plot.empty() && !options.output.empty() &&
        SameFile(options.plot, options.output)) {
        Say("--plot and --output are the same file; the chart would replace the log");
        return 1;
    }
    const std::vector<int>& channels = options.setup.channels;
    LogOutput::Opened opened = LogOutput::Open(options.output, options.format, channels);
    if (!opened.output) {
        Say(opened.error);
        return 1;
    }
    LogOutput& output = *opened.output;
    Progress progress(STDERR_FILENO, channels, options.quiet,
                      output.IsTerminal() && ::isatty(STDERR_FILENO) == 1);
    const auto tick = [&progress] { progress.Tick(); };
    DriverInstrument driver(options.setup);
    WorkerInstrument instrument(driver, signals, kScanGrace, tick);
    ProcessClock clock(signals, tick);
    ChartData chart;
    chart.channels = channels;
    OutputSink sink(output, options.format, channels, progress,
                    options.plot.empty() ? nullptr : &chart);

    LoopSettings settings;
    settings.channels = channels;
    settings.interval = options.interval;
    settings.count = options.count;
    if (options.duration) {
        settings.duration = *options.duration;
    }
    const SteadyTime started = clock.Now();
    const LoopResult result = RunLoop(settings, instrument, clock, sink, progress);
    const Nanoseconds took = clock.Now() - started;

    int status = result.exitStatus;
    progress.Finish(result.failure == LoopResult::Failure::Connect
                        ? std::string()
                        : std::to_string(result.rows) + (result.rows == 1 ? " scan" : " scans") +
                              " (" + std::to_string(result.failed) + " failed) in " +
                              SpanText(took) + " to " + output.Name());
    if (result.failure == LoopResult::Failure::Connect) {
        // The driver's message says what happened and what to do; no advice of the logger's own
        // comes before it, as it could fit another cause than the one met.
        Say("the scan could not start, nothing was logged: " + result.error);
    } else if (result.failure == LoopResult::Failure::Write) {
        Say(result.error);
    }
    if (const std::string problem = output.Close(); !problem.empty() && status == 0) {
        Say("cannot write the log to " + output.Name() + ": " + problem);
        status = 1;
    }
    if (!options.plot.empty() && result.failure != LoopResult::Failure::Connect) {
        if (const std::string problem = WriteWholeFile(options.plot, SvgChart(chart));
            !problem.empty()) {
            Say("cannot write the chart to " + Quoted(options.plot, 60) + ": " + problem);
            status = 1;
        }
    }
    return status;
}

int RunPlot(const std::string& log, const std::string& svg) {
    const std::string name = Quoted(log, 60);
    if (SameFile(log, svg)) {
        Say("plot: " + Quoted(svg, 60) + " is the log itself; the chart would replace it");
        return 1;
    }
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Say("cannot read the log " + name + ": " + std::strerror(errno));
        return 1;
    }
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
    const int readError = errno;
    ::close(fd);
    if (n < 0) {
        Say("cannot read the log " + name + ": " + std::strerror(readError));
        return 1;
    }
    const ReadLog read = ReadLogText(text, name);
    if (!read.error.empty()) {
        Say(read.error);
        return 1;
    }
    if (read.skipped > 0) {
        Say("left out " + std::to_string(read.skipped) + " line(s) of " + name +
            " that are not rows of its columns");
    }
    if (const std::string problem = WriteWholeFile(svg, SvgChart(read.data)); !problem.empty()) {
        Say("cannot write the chart to " + Quoted(svg, 60) + ": " + problem);
        return 1;
    }
    return 0;
}

} // namespace qvlog
