// The driver library as a program sees it, with a ports.conf in a private config home: the file
// picks the device, the variable still wins, a bad line fails the open naming the file and
// line, and the trace records the exchange as the simulated instrument saw it.
#include "DetailText.h"
#include "IoTrace.h"
#include "SimulatorProcess.h"
#include "TempFolder.h"
#include "TrustedScratch.h"

#include <QV5318.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sim_harness::SimulatorProcess;
using test_files::Lines;
using test_files::ReadText;
using test_files::TempFolder;

constexpr const char* kOptions = "Simulate=0,QueryInstrStatus=1";

std::string Message(ViSession session, ViStatus status) {
    char text[QV5318_ERROR_MESSAGE_SIZE];
    QV5318_error_message(session, status, text);
    return text;
}

// A private XDG_CONFIG_HOME and HOME, no QV5318_* variables, and the process's own back after
// each test. The library judges files by its own rules, up to /: the folder lies where those
// hold wherever the clone is (the build tree, or a private folder under the user's home).
class DriverPortsFile : public testing::Test {
protected:
    DriverPortsFile() {
        env.Set("HOME", (folder.Path() / "home").string());
        env.Set("XDG_CONFIG_HOME", (folder.Path() / "config").string());
        for (const char* name : {"QV5318_ASRL1", "QV5318_ASRL7", "QV5318_TRACE"}) {
            env.Unset(name);
        }
    }
    void WritePortsFile(const std::string& text) { folder.Write("config/qv5318/ports.conf", text); }
    std::string PortsFile() const { return (folder.Path() / "config/qv5318/ports.conf").string(); }

    TempFolder folder{test_files::TrustedScratch(PORT_TOOL_TRUSTED_SCRATCH)};
    test_files::ScopedEnvironment env;
};

TEST_F(DriverPortsFile, PicksTheDeviceAndTracesWhatTheInstrumentSaw) {
    SimulatorProcess sim({"--noise", "0"});
    const std::string trace = (folder.Path() / "bench.trace").string();
    WritePortsFile("# the bench\nASRL7 = " + sim.LinkPath() + ", 9600  # the simulator\n" +
                   "trace = " + trace + "\n");
    ViSession session = VI_NULL;
    ASSERT_EQ(QV5318_InitWithOptions("ASRL7::INSTR", VI_TRUE, VI_FALSE, kOptions, &session),
              VI_SUCCESS)
        << Message(VI_NULL, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(QV5318_ConfigureTrigger(session, 1, 0.25), VI_SUCCESS);
    EXPECT_EQ(QV5318_ConfigureTrigger(session, 7, 0.25), IVI_ERROR_INVALID_VALUE); // no I/O
    const std::string invalid = Message(session, IVI_ERROR_INVALID_VALUE);
    // No error, and the line's check value.
    ASSERT_TRUE(sim.WaitForTranscript(":TRIG:DEL 0.25;*ESR?;*ESE?\n< 0;", 10s)) << sim.Transcript();
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);

    char handle[16];
    std::snprintf(handle, sizeof handle, "0x%08X", static_cast<unsigned>(session));
    // The trace writes the device as one field, a blank in its path escaped.
    const std::string prefix = " " + qv5318::TraceDeviceField(sim.LinkPath()) + " ";
    std::vector<std::string> exchanged; // the trace's "> " and "< " entries, without the fields
    std::vector<std::string> events;
    const std::vector<std::string> lines = Lines(ReadText(trace));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t at = line.find(prefix);
        ASSERT_NE(at, std::string::npos) << line;
        const std::size_t blank = line.find(' ');
        const std::string field = line.substr(blank + 1, at - blank - 1);
        const std::string body = line.substr(at + prefix.size());
        (body.starts_with("# ") ? events : exchanged).push_back(body);
        // The open and the id query come before the handle exists: they show "-".
        EXPECT_EQ(field, i < 3 ? "-" : handle) << line;
    }
    // The same lines, in the same order and the same format, as the simulator's transcript.
    std::vector<std::string> transcript;
    for (const std::string& line : Lines(sim.Transcript())) {
        if (line.starts_with("> ") || line.starts_with("< ")) {
            transcript.push_back(line);
        }
    }
    EXPECT_EQ(exchanged, transcript);
    ASSERT_EQ(exchanged.size(), 4u);
    EXPECT_TRUE(std::regex_match(
        exchanged[2], std::regex(R"(> \*ESE \d+;TRIG:SOUR IMM;:TRIG:DEL 0\.25;\*ESR\?;\*ESE\?)")))
        << exchanged[2];
    // The call that failed without any I/O is there too, as a fault with the driver's words.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "# open at 9600 baud");
    EXPECT_TRUE(events[1].starts_with("# fault 0xBFFA0010: ")) << events[1];
    EXPECT_TRUE(invalid.ends_with(" " + events[1].substr(20))) << invalid << "\n" << events[1];
    EXPECT_EQ(events[2], "# close");
}

TEST_F(DriverPortsFile, TheVariableStillWins) {
    SimulatorProcess sim({});
    WritePortsFile("ASRL7 = " + sim.LinkPath() + "\n");
    env.Set("QV5318_ASRL7", "/dev/qv5318-missing");
    ViSession session = VI_NULL;
    EXPECT_EQ(QV5318_InitWithOptions("ASRL7::INSTR", VI_TRUE, VI_FALSE, kOptions, &session),
              VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(Message(VI_NULL, VI_ERROR_RSRC_NFOUND)
                  .find("/dev/qv5318-missing does not exist. (QV5318_ASRL7)"),
              std::string::npos);
}

TEST_F(DriverPortsFile, ABadLineFailsTheOpenNamingTheFileAndLine) {
    WritePortsFile("# bench\nASRL1 = /dev/ttyUSB0\nASRL7 = /dev/ttyUSB1,9601\n");
    for (const char* resource : {"ASRL1::INSTR", "ASRL7::INSTR"}) {
        ViSession session = 5;
        EXPECT_EQ(QV5318_InitWithOptions(resource, VI_TRUE, VI_FALSE, kOptions, &session),
                  VI_ERROR_INV_RSRC_NAME);
        EXPECT_EQ(session, ViSession{VI_NULL});
        const std::string message = Message(VI_NULL, VI_ERROR_INV_RSRC_NAME);
        EXPECT_NE(message.find(PortsFile() + ", line 3: ASRL7 = \"/dev/ttyUSB1,9601\" has baud "
                                             "rate \"9601\""),
                  std::string::npos)
            << message;
    }
}

// The library's own rules, up to /: a folder others may write makes the file not the user's.
TEST_F(DriverPortsFile, AFileInAFolderOthersMayWriteFailsTheOpen) {
    SimulatorProcess sim({});
    env.Unset("XDG_CONFIG_HOME"); // ~/.config/qv5318/ports.conf, a short name in the message
    folder.Write("home/.config/qv5318/ports.conf", "ASRL7 = " + sim.LinkPath() + "\n");
    const std::string config = (folder.Path() / "home/.config").string();
    ASSERT_EQ(::chmod(config.c_str(), 0777), 0);
    ViSession session = VI_NULL;
    EXPECT_EQ(QV5318_InitWithOptions("ASRL7::INSTR", VI_TRUE, VI_FALSE, kOptions, &session),
              VI_ERROR_INV_RSRC_NAME);
    EXPECT_TRUE(Message(VI_NULL, VI_ERROR_INV_RSRC_NAME)
                    .ends_with("Not reading ~/.config/qv5318/ports.conf: others may write its "
                               "folder ~/.config. Run chmod go-w ~/.config (world-writable, mode "
                               "0777)."))
        << Message(VI_NULL, VI_ERROR_INV_RSRC_NAME);
    ASSERT_EQ(::chmod(config.c_str(), 0755), 0);
    EXPECT_EQ(QV5318_InitWithOptions("ASRL7::INSTR", VI_TRUE, VI_FALSE, kOptions, &session),
              VI_SUCCESS);
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
}

TEST_F(DriverPortsFile, TheDefaultsMessageSaysHowToChangeIt) {
    // ASRL9999's default, /dev/ttyS9998, exists nowhere. The user file under HOME is written
    // "~/...", which leaves room in the message for the rest.
    env.Unset("XDG_CONFIG_HOME");
    ViSession session = VI_NULL;
    EXPECT_EQ(QV5318_InitWithOptions("ASRL9999::INSTR", VI_TRUE, VI_FALSE, kOptions, &session),
              VI_ERROR_RSRC_NFOUND);
    // What to do first, then the device and why; what named it comes last.
    EXPECT_EQ(Message(VI_NULL, VI_ERROR_RSRC_NFOUND),
              "QV5318: The serial port was not found. Plug in the instrument, or set the port "
              "(qv5318-ports set). /dev/ttyS9998 does not exist. (ASRL9999's default; ASRL9999 = "
              "DEVICE in ~/.config/qv5318/ports.conf or QV5318_ASRL9999=DEVICE picks another)");
}

// Only a default port gets the hint to pick another: a named one is the user's choice.
TEST_F(DriverPortsFile, ASilentNamedPortIsNotBlamedOnTheDefault) {
    SimulatorProcess silent({"--silent"});
    WritePortsFile("ASRL7 = " + silent.LinkPath() + "\n");
    ViSession session = VI_NULL;
    EXPECT_EQ(QV5318_InitWithOptions("ASRL7::INSTR", VI_TRUE, VI_FALSE, "DriverSetup=Timeout=100",
                                     &session),
              VI_ERROR_TMO);
    const std::string message = Message(VI_NULL, VI_ERROR_TMO);
    // The device as the message writes it: a long path (a long TMPDIR) cut in its middle.
    EXPECT_NE(message.find("No reply from " + qv5318::ShortenedInTheMiddle(silent.LinkPath())),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find("default"), std::string::npos) << message;
}

// Standard error, captured into a file for the length of one test.
class CapturedStandardError {
public:
    explicit CapturedStandardError(const std::string& path)
        : m_path(path), m_saved(::dup(STDERR_FILENO)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStandardError() { Restore(); }
    std::string Text() {
        Restore();
        return ReadText(m_path);
    }

private:
    void Restore() {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
    }
    std::string m_path;
    int m_saved;
};

TEST_F(DriverPortsFile, AnUnwritableTraceIsReportedOnceAndChangesNoStatus) {
    SimulatorProcess sim({});
    const std::string trace = (folder.Path() / "no-such-folder/bench.trace").string();
    env.Set("QV5318_TRACE", trace);
    const std::string fileTrace = (folder.Path() / "overridden-by-the-variable").string();
    WritePortsFile("ASRL7 = " + sim.LinkPath() + "\ntrace = " + fileTrace + "\n");
    CapturedStandardError stderrText((folder.Path() / "stderr").string());
    for (int open = 0; open < 2; ++open) {
        ViSession session = VI_NULL;
        ASSERT_EQ(QV5318_InitWithOptions("ASRL7::INSTR", VI_TRUE, VI_TRUE, kOptions, &session),
                  VI_SUCCESS);
        EXPECT_EQ(QV5318_ConfigureTrigger(session, 1, 0.5), VI_SUCCESS);
        EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    }
    EXPECT_EQ(stderrText.Text(), "QV5318: not writing the I/O trace " + trace +
                                     " (set by QV5318_TRACE); the driver goes on without it. Make "
                                     "its folder, or name another file (No such file or "
                                     "directory).\n");
    EXPECT_FALSE(std::filesystem::exists(fileTrace));
}

// The instrument's own terminal as the trace: were it written, the instrument would read the
// entries as commands and the open would fail. It is refused, and the open goes on as without a
// trace.
TEST_F(DriverPortsFile, ATraceOnTheInstrumentsOwnTerminalIsRefused) {
    SimulatorProcess sim({});
    WritePortsFile("ASRL7 = " + sim.LinkPath() + "\n");
    env.Set("QV5318_TRACE", sim.PtyPath());
    CapturedStandardError stderrText((folder.Path() / "stderr").string());
    ViSession session = VI_NULL;
    ASSERT_EQ(QV5318_InitWithOptions("ASRL7::INSTR", VI_TRUE, VI_TRUE, kOptions, &session),
              VI_SUCCESS)
        << Message(VI_NULL, IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_EQ(QV5318_ConfigureTrigger(session, 1, 0.5), VI_SUCCESS);
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    EXPECT_EQ(stderrText.Text(), "QV5318: not writing the I/O trace " + sim.PtyPath() +
                                     " (set by QV5318_TRACE); the driver goes on without it. Name "
                                     "a regular file of yours (it is a character device).\n");
    for (const std::string& line : Lines(sim.Transcript())) {
        EXPECT_EQ(line.find("QV5318_TRACE"), std::string::npos) << line;
        EXPECT_EQ(line.find("open at"), std::string::npos) << "no trace entry reached it: " << line;
    }
}

} // namespace
