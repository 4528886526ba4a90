// One cause, one first sentence, in every program: each failure a user can provoke at the open is
// met through the real driver library by the driver's own callers (QV5318_error_message, Pyrova's
// status field, qv5318-log and qv5318-ports find), and each opens its account of it with the
// cause's first sentence from the driver's catalogue.
#include "Messages.h"
#include "ScanControl.h"
#include "SimulatorProcess.h"
#include "TempFolder.h"

#include <QV5318.h>
#include <arpa/inet.h>
#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qv5318::Cause;
using sim_harness::SimulatorProcess;

// The dialog's scan control with the window's requests dropped.
class HeadlessDialog : public CScanControl {
public:
    HeadlessDialog() { InitDisplayedFields(); }

private:
    void RefreshControls() override {}
    void EnableButton(ScanButton) override {}
    void AppendReading(const std::string&) override {}
};

// A loopback port bound but not listening: a connection to it is refused, and nobody else can
// serve it while it is held.
class RefusingPort {
public:
    RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~RefusingPort() { ::close(m_fd); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::string Url() const { return "socket://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_fd;
    int m_port = 0;
};

struct ProgramRun {
    int status = -1;
    std::string err;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `program` with only the environment given (and PATH), standard error into a file.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment,
                      const test_files::TempFolder& folder) {
    const std::string errPath = folder / "stderr";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (err < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 ||
            ::dup2(err, 2) < 0) {
            ::_exit(126);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& variable : environment) {
            envp.push_back(const_cast<char*>(variable.c_str()));
        }
        envp.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    run.err = ReadAll(errPath);
    return run;
}

// Where serial port 1 points for a case, made when the case runs (a simulator, a refusing port).
struct Line {
    std::string device;              // QV5318_ASRL1's value
    std::shared_ptr<void> keepAlive; // what serves it
    std::string findArgument;        // what qv5318-ports find is given; empty: not asked
};

struct CauseCase {
    const char* name;
    Cause cause;
    std::function<Line()> make;
};

Line Device(const std::string& device, bool portTool = true) {
    return Line{device, nullptr, portTool ? device : std::string()};
}

Line Simulated(std::vector<std::string> flags, bool portTool) {
    auto sim = std::make_shared<SimulatorProcess>(std::move(flags));
    const std::string link = sim->LinkPath();
    return Line{link, sim, portTool ? link : std::string()};
}

const CauseCase kCases[] = {
    {"NoSuchPort", Cause::NoSuchPort, [] { return Device("/nonexistent/qv5318-tty"); }},
    {"NotASerialDevice", Cause::NotASerialDevice, [] { return Device("/dev/null"); }},
    {"PortSetWrongly", Cause::PortSetWrongly, [] { return Device("/dev/null,12345", false); }},
    {"ConnectionRefused", Cause::ConnectionRefused,
     [] {
         auto port = std::make_shared<RefusingPort>();
         return Line{port->Url() + ",timeout=2000ms", port, port->Url()};
     }},
    // The port tool's own probe says "no answer within N ms", a hang-up is a silence to it, and
    // another instrument is a finding it names: it is not asked about those.
    {"NoAnswer", Cause::NoAnswer, [] { return Simulated({"--silent"}, false); }},
    {"GarbledIdentity", Cause::GarbledIdentity, [] { return Simulated({"--garbage"}, true); }},
    {"AnotherInstrument", Cause::AnotherInstrument,
     [] {
         return Simulated({"--idn-model", "XZ-90"}, false);
     }},
    {"LostConnection", Cause::LostConnection,
     [] {
         return Simulated({"--hangup-after", "0"}, false);
     }},
};

class FirstSentence : public ::testing::TestWithParam<CauseCase> {
protected:
    void TearDown() override { ::unsetenv("QV5318_ASRL1"); }

    std::string Sentence() const { return qv5318::WordingOf(GetParam().cause).happened; }
    std::vector<std::string> Environment(const std::string& device) const {
        return {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=" + folder.Path().string(),
                "XDG_CONFIG_HOME=" + folder / "config", "QV5318_ASRL1=" + device};
    }

    test_files::TempFolder folder;
};

// Each program meets the cause on a line of its own (a simulator that hangs up serves its next
// terminal without the fault).
TEST_P(FirstSentence, OpensTheDriversTheDialogsTheLoggersAndThePortToolsAccount) {
    Line line = GetParam().make();
    ASSERT_EQ(::setenv("QV5318_ASRL1", line.device.c_str(), 1), 0);
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1), 0);
    const std::string opening = "QV5318: " + Sentence();

    // The driver: QV5318_error_message for the failed open.
    ViSession session = VI_NULL;
    const ViStatus status = QV5318_InitWithOptions("ASRL1::INSTR", VI_TRUE, VI_TRUE,
                                                   "DriverSetup=Timeout=500", &session);
    EXPECT_EQ(status, qv5318::WordingOf(GetParam().cause).status);
    std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> message{};
    QV5318_error_message(VI_NULL, status, message.data());
    EXPECT_EQ(std::string(message.data()).rfind(opening, 0), 0u) << message.data();

    // Pyrova's status field: the driver's message first, then which button.
    line = GetParam().make();
    ASSERT_EQ(::setenv("QV5318_ASRL1", line.device.c_str(), 1), 0);
    HeadlessDialog dialog;
    dialog.OnInitializeDevice();
    EXPECT_EQ(dialog.StatusText().rfind(opening, 0), 0u) << dialog.StatusText();
    EXPECT_TRUE(dialog.StatusText().ends_with("\nThen press Initialize Device again."))
        << dialog.StatusText();
    dialog.CloseSession();

    // The logger: its first advice is the cause's.
    line = GetParam().make();
    const ProgramRun logged =
        RunProgram(QV5318_LOG_EXECUTABLE, {"--count", "1"}, Environment(line.device), folder);
    EXPECT_EQ(logged.status, 1);
    EXPECT_EQ(logged.err.rfind("qv5318-log: the scan could not start, nothing was logged: "
                               "opening 'ASRL1::INSTR': " +
                                   opening,
                               0),
              0u)
        << logged.err;

    // The port tool, where its probe meets the same cause.
    line = GetParam().make();
    if (!line.findArgument.empty()) {
        const ProgramRun found =
            RunProgram(QV5318_PORTS_EXECUTABLE, {"find", "--timeout=2000", line.findArgument},
                       Environment(line.device), folder);
        EXPECT_EQ(found.status, 1) << found.err;
        EXPECT_NE(found.err.find(Sentence() + " " + qv5318::WordingOf(GetParam().cause).todo),
                  std::string::npos)
            << found.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, FirstSentence, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A message cut to the driver's 255 characters keeps what a person acts on: the baud rate a
// garbled answer came at stands before the quoted bytes and the device's long path.
TEST(FirstSentenceLimit, AGarbledAnswersBaudRateSurvivesTheCut) {
    SimulatorProcess sim({"--garbage"});
    test_files::TempFolder folder;
    const std::string longLink = folder / (std::string(180, 'd') + "-tty");
    ASSERT_EQ(::symlink(sim.PtyPath().c_str(), longLink.c_str()), 0);
    ASSERT_EQ(::setenv("QV5318_ASRL1", (longLink + ",19200").c_str(), 1), 0);
    ViSession session = VI_NULL;
    const ViStatus status = QV5318_InitWithOptions("ASRL1::INSTR", VI_TRUE, VI_TRUE, "", &session);
    ::unsetenv("QV5318_ASRL1");
    EXPECT_EQ(status, IVI_ERROR_ID_QUERY_FAILED);
    std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> message{};
    QV5318_error_message(VI_NULL, status, message.data());
    const std::string text = message.data();
    EXPECT_LE(text.size(), 255u);
    EXPECT_EQ(text.rfind("QV5318: The instrument's answer was garbled.", 0), 0u) << text;
    EXPECT_NE(text.find("It ran at 19200 baud"), std::string::npos) << text;
    EXPECT_NE(text.find("-tty"), std::string::npos) << "the path's end stays: " << text;
}

} // namespace
