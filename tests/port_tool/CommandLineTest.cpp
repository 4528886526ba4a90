// The qv5318-ports executable's command-line conventions: help, version and exit statuses.
#include "ShellCommand.h"
#include "TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Result {
    int status;
    std::string output; // standard output and error together
};

// Runs the tool (or a copy of it) through the shell with `arguments` appended (and
// `environment` before it); `redirection` says where its output goes, by default both streams
// into the result.
Result RunTool(const std::string& arguments, const std::string& environment = "",
               const std::string& redirection = "2>&1",
               const std::string& tool = QV5318_PORTS_EXECUTABLE) {
    const test_files::ShellRun run = test_files::RunShell(
        environment + " " + test_files::ShellQuoted(tool) + " " + arguments + " " + redirection);
    return Result{run.status, run.out};
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndSucceed) {
    for (const char* help : {"--help", "-h", "set --help", "list -h", "find -h"}) {
        const Result result = RunTool(help);
        EXPECT_EQ(result.status, 0) << help;
        EXPECT_TRUE(result.output.starts_with("Usage: qv5318-ports COMMAND")) << result.output;
        for (const char* word : {"\n  list ", "\n  find ", "\n  set ASRLn DEVICE[,BAUD]",
                                 "\n  show ", "--version", "Exit status:"}) {
            EXPECT_NE(result.output.find(word), std::string::npos) << word;
        }
    }
    for (const char* version : {"--version", "-V"}) {
        const Result result = RunTool(version);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.output.starts_with(std::string("qv5318-ports (Pyrova) ") +
                                              PYROVA_VERSION + "\n"))
            << result.output;
    }
}

TEST(CommandLine, OutputThatCannotBeWrittenIsAFailure) {
    for (const char* arguments : {"--help", "--version", "show"}) {
        // Standard output to a full device, standard error to the pipe.
        const Result result = RunTool(arguments, "", "2>&1 >/dev/full");
        EXPECT_EQ(result.status, 1) << arguments;
        EXPECT_NE(result.output.find("qv5318-ports: cannot write to standard output"),
                  std::string::npos)
            << arguments << ": " << result.output;
    }
}

TEST(CommandLine, ExitStatusesTellUsageFromFailure) {
    EXPECT_EQ(RunTool("").status, 2);
    EXPECT_EQ(RunTool("--frobnicate").status, 2);
    EXPECT_EQ(RunTool("find --timeout=soon").status, 2);
    // Nowhere to write: a failure, not a usage error.
    const Result homeless = RunTool("set ASRL1 /dev/ttyS0", "env -u HOME -u XDG_CONFIG_HOME");
    EXPECT_EQ(homeless.status, 1);
    EXPECT_EQ(homeless.output, "qv5318-ports: neither XDG_CONFIG_HOME nor HOME is set: there is "
                               "no user ports.conf to write\n");
}

// A ports.conf its reader may not read stops only the ports no variable names. Root reads any
// file, so as root the tool runs as nobody.
TEST(CommandLine, AnUnreadablePortsFileLeavesThePortsVariablesName) {
    const test_files::TempFolder folder(PORT_TOOL_TRUSTED_SCRATCH);
    const std::string file = folder.Write("home/.config/qv5318/ports.conf", "ASRL2 = /dev/x\n");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    // Run from a copy nobody may run, wherever the build tree lies (a home folder of 0700, say);
    // where nobody cannot reach the file either, it cannot be read all the same.
    const test_files::TempFolder bin;
    const std::string tool = (bin.Path() / "qv5318-ports").string();
    std::filesystem::copy_file(QV5318_PORTS_EXECUTABLE, tool);
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(bin.Path().c_str(), 0711), 0);
    const std::string asUser =
        ::geteuid() == 0 ? " setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    const Result result = RunTool("show",
                                  "env -u XDG_CONFIG_HOME -u QV5318_ASRL2 QV5318_TRACE= HOME=" +
                                      test_files::ShellQuoted((folder.Path() / "home").string()) +
                                      " QV5318_ASRL1=/dev/qv5318-test" + asUser,
                                  "2>&1", tool);
    EXPECT_EQ(result.status, 1) << result.output;
    for (const char* said :
         {"qv5318-ports: Cannot read ~/.config/qv5318/ports.conf: Permission denied. Until it is "
          "fixed the driver opens only the ports a QV5318_ASRLn variable names.\n",
          "ASRL1::INSTR  /dev/qv5318-test", "variable QV5318_ASRL1\n",
          "user file     ~/.config/qv5318/ports.conf: cannot be read\n"}) {
        EXPECT_NE(result.output.find(said), std::string::npos) << said << "\n" << result.output;
    }
}

} // namespace
