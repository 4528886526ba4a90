// A ports.conf its reader may not read does not stop the port QV5318_ASRL1 names: the open goes
// on and notes the file in its trace. Root reads any file, so as root the open runs as nobody.
#include "LoopbackServer.h"
#include "ShellCommand.h"
#include "TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

TEST(UnreadablePortsFile, TheOpenGoesOnAndTheTraceNotesIt) {
    const bool root = ::geteuid() == 0;
    const test_files::TempFolder folder;
    const std::string file = folder.Write("home/.config/qv5318/ports.conf", "ASRL2 = /dev/x\n");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    // The trace's folder is its user's alone; nobody must reach it through the test's folder.
    const fs::path traces = folder.Path() / "traces";
    fs::create_directory(traces);
    ASSERT_EQ(::chmod(traces.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0711), 0);
    if (root) {
        ASSERT_EQ(::chown(traces.c_str(), kNobody, kNobody), 0);
    }

    // A copy nobody may run, wherever the build tree lies (a home folder of 0700, say).
    const fs::path probe = folder.Path() / "open_probe";
    fs::copy_file(OPEN_PROBE, probe);
    ASSERT_EQ(::chmod(probe.c_str(), 0755), 0);

    network_test::LoopbackServer server;
    std::thread instrument([&server] {
        if (auto peer = server.Accept(10s)) {
            peer->WaitForClose(10s);
        }
    });
    const std::string trace = (traces / "io.trace").string();
    using test_files::ShellQuoted;
    const test_files::ShellRun run = test_files::RunShell(
        "env -u XDG_CONFIG_HOME HOME=" + ShellQuoted((folder.Path() / "home").string()) +
        " QV5318_ASRL1=socket://127.0.0.1:" + std::to_string(server.Port()) + " QV5318_TRACE=" +
        ShellQuoted(trace) + (root ? " setpriv --reuid=65534 --regid=65534 --clear-groups" : "") +
        " " + ShellQuoted(probe.string()) + " " + ShellQuoted(folder.Path().string()) + " 2>&1");
    const std::string& said = run.out;
    instrument.join();
    EXPECT_EQ(run.status, 0) << said;
    EXPECT_NE(test_files::ReadText(trace).find(
                  " # note: Cannot read ~/.config/qv5318/ports.conf: Permission denied. "
                  "QV5318_ASRL1 names the port.\n"),
              std::string::npos)
        << said;
}

} // namespace
