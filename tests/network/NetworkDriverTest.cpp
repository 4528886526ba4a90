// The whole driver with ASRL1 on a network line (QV5318_ASRL1=socket://...): each way the
// connection can fail gives its status and words within the reply timeout, a lost connection
// mid-call is a lost connection that a new Initialize Device gets over, timeouts follow the
// port's rate, and the trace names the line.
#include "LoopbackServer.h"
#include "NetworkFixture.h"
#include "PtyPeer.h"
#include "QV5318.h"
#include "SimulatorProcess.h"

#include <array>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace network_test;

// The buffer starts zeroed, so if the driver writes nothing the result is an empty string rather
// than stray bytes. The return value of QV5318_error_message is dropped; the callers compare or
// print the words instead.
std::string Message(ViSession session, ViStatus status) {
    std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> text{};
    QV5318_error_message(session, status, text.data());
    return text.data();
}

// What ServeOpen hands to driver_test::ReplyTo as the answer to *IDN?.
constexpr const char* kIdentity = "QVLABS,QV5318,SIM005318,1.0.0";

// ASRL1 names `value` while the test runs, with no ports.conf of the tester's in the way.
class NetworkDriver : public testing::Test {
protected:
    // Call it before the open it is meant for. A test may call it again for each case, since later
    // values simply replace earlier ones until the destructor restores everything.
    void PointAsrl1At(const std::string& value) {
        variables.Set("QV5318_ASRL1", value);
        variables.Set("XDG_CONFIG_HOME", "/nonexistent/config");
    }
    // Runs even when a fatal assertion leaves the test body early, and also puts back variables a
    // test set itself, such as QV5318_TRACE.
    ~NetworkDriver() override { variables.RestoreAll(); }

    sim_harness::SavedVariables variables;
};

struct OpenResult {
    ViStatus status;
    std::string message;
    double ms;
};

// One whole open and close. The clock stops before the message is fetched, so `ms` covers the open
// alone.
OpenResult Initialize(const char* options = "QueryInstrStatus=1") {
    ViSession session = VI_NULL;
    char name[] = "ASRL1::INSTR";
    const auto start = std::chrono::steady_clock::now();
    const ViStatus status = QV5318_InitWithOptions(name, VI_TRUE, VI_TRUE, options, &session);
    const double ms = MsSince(start);
    // Asked with VI_NULL, because a failed open may leave no session to ask.
    OpenResult result{status, Message(VI_NULL, status), ms};
    if (session != VI_NULL) {
        QV5318_close(session);
    }
    return result;
}

// One case for each stage that can fail: a bound port that does not listen refuses, a full backlog
// leaves the connect hanging, and the resolver below either knows no such name or does not return
// in time.
TEST_F(NetworkDriver, EachFailureToConnectSaysWhatHappenedWithinTheReplyTimeout) {
    LoopbackServer closed(false);
    FullBacklogServer hanging;
    std::promise<void> release;
    // The resolver captures a copy of the shared future, so a lookup that outlasts its open still
    // has a valid state to wait on.
    std::shared_future<void> released = release.get_future().share();
    const ResolverOverride resolver([released](const std::string& host, int) {
        qv5318::LookupAnswer answer;
        if (host == "silent-dns") {
            // Blocks until the end of the test, far past the 400 ms the case allows.
            released.wait();
            answer.code = EAI_AGAIN;
        } else {
            answer.code = EAI_NONAME;
        }
        return answer;
    });
    struct Case {
        std::string value;
        ViStatus status;
        std::string text; // in the message
    };
    const std::string refused = "socket://127.0.0.1:" + std::to_string(closed.Port());
    const std::string stuck = "rfc2217://127.0.0.1:" + std::to_string(hanging.Port());
    // `refused` and `stuck` are the bare URLs. Options such as the rate and timeout are added to
    // the value only, and the expected words show that messages name the line without them.
    for (const Case& c : {
             Case{refused + ",timeout=400ms", VI_ERROR_RSRC_NFOUND,
                  "QV5318: The network line refused the connection. Check that its device server "
                  "runs and serves that port. 127.0.0.1 refused the connection at " +
                      refused + " (QV5318_ASRL1)."},
             Case{"socket://no-such-host:4001,timeout=400ms", VI_ERROR_RSRC_NFOUND,
                  "The host \"no-such-host\" of socket://no-such-host:4001 (QV5318_ASRL1) is not "
                  "known: check its spelling, or write its IP address."},
             Case{stuck + ",115200,timeout=400ms", VI_ERROR_TMO,
                  "No connection to " + stuck +
                      " (QV5318_ASRL1) within 400 ms: check that the "
                      "server is on and reachable, and that no firewall drops it."},
             Case{"socket://silent-dns:4001,timeout=400ms", VI_ERROR_TMO,
                  "Looking up \"silent-dns\" of socket://silent-dns:4001 (QV5318_ASRL1) took over "
                  "400 ms: check the name service, or write the host's IP address."},
         }) {
        PointAsrl1At(c.value);
        const OpenResult result = Initialize();
        EXPECT_EQ(result.status, c.status) << result.message;
        // A substring search, since the driver may put other words around these.
        EXPECT_NE(result.message.find(c.text), std::string::npos) << result.message;
        EXPECT_LT(result.ms, 400.0 + 4000.0) << c.value; // the wait, and room for a busy machine
    }
    // Lets the blocked lookup return. Its EAI_AGAIN affects no expectation, as that case has
    // already reported its timeout.
    release.set_value();
}

// The port value has no timeout= part, so the 250 ms from DriverSetup must govern the connect, and
// the message must quote that number.
TEST_F(NetworkDriver, WithoutADeadlineOfItsOwnTheConnectGetsTheSessionsTimeout) {
    FullBacklogServer hanging;
    PointAsrl1At("socket://127.0.0.1:" + std::to_string(hanging.Port()));
    const OpenResult result = Initialize("DriverSetup=Timeout=250");
    EXPECT_EQ(result.status, VI_ERROR_TMO);
    EXPECT_NE(result.message.find("within 250 ms"), std::string::npos) << result.message;
    // One millisecond of slack for rounding; ending clearly earlier would mean the timeout was not
    // honoured. The upper bound only guards against a hang.
    EXPECT_GE(result.ms, 249.0);
    EXPECT_LT(result.ms, 5000.0);
}

// The instrument on the far side: answers the open's queries (and the driver's marker, which
// comes first when an earlier session on the line ended out of step), then does `then`.
template <typename Then> std::thread ServeOpen(LoopbackServer& server, Then then) {
    // `server` is captured by reference, so the caller must join this thread before the server
    // goes out of scope. `then` is copied.
    return std::thread([&server, then] {
        auto peer = server.Accept(10s);
        // A fatal assertion here leaves only this thread's function, so `then` does not run.
        ASSERT_TRUE(peer);
        // Also ends when no line comes for 10 s or the client closes; `then` runs in those cases
        // too.
        while (const std::optional<std::string> line = peer->NextLine(10s)) {
            const std::string command = driver_test::CommandOf(*line);
            // Checked before the commands, because a marker line wants its bare value back and not
            // a reply built by ReplyTo.
            if (const std::optional<std::string> marker = driver_test::MarkerValue(*line)) {
                peer->Send(*marker + "\n");
            } else if (command == "*IDN?") {
                peer->Send(driver_test::ReplyTo(*line, kIdentity));
            } else if (command == "*CLS;*RST;*OPC?;*ESR?") {
                // Of the four commands only *OPC? and *ESR? are queries, hence two values: 1 and
                // 0. This is the last line of the open, so the loop stops and leaves later lines
                // to `then`.
                peer->Send(driver_test::ReplyTo(*line, "1;0"));
                break;
            }
        }
        then(*peer);
    });
}

TEST_F(NetworkDriver, AConnectionLostMidCallIsALostConnectionUntilANewInitialize) {
    for (const bool reset : {false, true}) {
        LoopbackServer server;
        PointAsrl1At("socket://127.0.0.1:" + std::to_string(server.Port()));
        std::thread instrument = ServeOpen(server, [reset](Peer& peer) {
            // Waiting for the trigger line puts the loss inside the driver's wait for that reply,
            // not before the write.
            ASSERT_TRUE(peer.WaitFor("TRIG:DEL 0.1;*ESR?", 10s));
            // Half a reply without its line end, so the read cannot complete before the connection
            // goes.
            peer.Send("0,\"No");
            reset ? peer.Reset() : peer.Close();
        });
        ViSession session = VI_NULL;
        char name[] = "ASRL1::INSTR";
        ASSERT_EQ(QV5318_InitWithOptions(name, VI_TRUE, VI_TRUE, "QueryInstrStatus=1", &session),
                  VI_SUCCESS);
        const auto start = std::chrono::steady_clock::now();
        const ViStatus status = QV5318_ConfigureTrigger(session, QV5318_VAL_IMMEDIATE, 0.1);
        // Joined before the checks, so the instrument's side is finished whatever they find.
        instrument.join();
        EXPECT_EQ(status, VI_ERROR_CONN_LOST) << Message(session, status);
        EXPECT_LT(MsSince(start), 2000.0) << "a lost connection ends the wait at once";
        const std::string message = Message(session, status);
        EXPECT_NE(message.find("The connection to the instrument was lost. Check the cable or "
                               "adapter, then open the session again. socket://127.0.0.1:" +
                               std::to_string(server.Port()) +
                               " hung up while waiting for the reply to"),
                  std::string::npos)
            << message;
        // The session stays lost; the next call says so without a wait.
        const auto again = std::chrono::steady_clock::now();
        EXPECT_EQ(QV5318_ConfigureTrigger(session, QV5318_VAL_IMMEDIATE, 0.5), VI_ERROR_CONN_LOST);
        EXPECT_LT(MsSince(again), 2000.0);
        EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
        // A new Initialize Device connects again and works.
        std::thread back = ServeOpen(server, [](Peer& peer) { peer.WaitForClose(10s); });
        EXPECT_EQ(Initialize().status, VI_SUCCESS) << reset;
        back.join();
    }
}

TEST_F(NetworkDriver, TimeoutsFollowThePortsRateAndTheTraceNamesTheLine) {
    // Of this process alone: the suite may run in several builds at once.
    const std::string trace =
        testing::TempDir() + "network-driver-" + std::to_string(::getpid()) + ".trace";
    std::remove(trace.c_str());
    variables.Set("QV5318_TRACE", trace);
    for (const int baud : {9600, 115200}) {
        LoopbackServer server;
        const std::string url = "socket://127.0.0.1:" + std::to_string(server.Port());
        PointAsrl1At(url + "," + std::to_string(baud));
        // Accepts but never answers, so the connect succeeds and the timeout comes from the
        // missing reply.
        std::thread silent([&server] {
            auto peer = server.Accept(10s);
            ASSERT_TRUE(peer);
            peer->WaitForClose(20s);
        });
        const OpenResult result = Initialize("DriverSetup=Timeout=200");
        silent.join();
        EXPECT_EQ(result.status, VI_ERROR_TMO);
        // 200 ms and the wire time of the line and its longest reply at the port's rate: longer
        // at the lower rate.
        const std::string said =
            "No reply from " + url + " at " + std::to_string(baud) + " baud within ";
        const std::size_t at = result.message.find(said);
        // Fatal, because the next line computes an offset from `at`, which would be meaningless
        // for npos.
        ASSERT_NE(at, std::string::npos) << result.message;
        // stoi reads the digits right after `said` and stops at the first character that is not
        // one.
        const int waited = std::stoi(result.message.substr(at + said.size()));
        EXPECT_GT(waited, 200) << result.message;
        // At ten bits a byte, 100 bytes take about 104 ms at 9600 baud but under 9 ms at 115200,
        // so the faster line has to stay much closer to 200 ms.
        EXPECT_LT(waited, baud == 9600 ? 2000 : 400) << result.message;
        std::ifstream in(trace);
        std::stringstream text;
        text << in.rdbuf();
        // The text includes this pass's rate, so an entry from the other pass cannot satisfy it.
        EXPECT_NE(text.str().find(" - " + url + " # open at " + std::to_string(baud) + " baud\n"),
                  std::string::npos)
            << text.str();
        EXPECT_NE(text.str().find(";*IDN?;*ESE?;*ESE "), std::string::npos) << text.str();
    }
    std::remove(trace.c_str());
}

} // namespace
