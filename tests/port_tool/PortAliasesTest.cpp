#include "PortAliases.h"

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace {

using namespace qv5318;
using port_tool_test::TempFolder;

struct FileCase {
    const char* text;
    // Expected entries as "n=device,baud" joined by spaces, then " trace=PATH"; or the problem.
    const char* parsed;
};

std::string Summary(const PortsFile& file) {
    if (!file.problem.empty()) {
        return file.problem;
    }
    std::string summary;
    for (const PortsFileEntry& entry : file.ports) {
        summary += (summary.empty() ? "" : " ") + std::to_string(entry.number) + "=" +
                   entry.value.device + "," + std::to_string(entry.value.baud) + "@" +
                   std::to_string(entry.line);
    }
    if (file.trace) {
        summary += (summary.empty() ? "" : " ") + std::string("trace=") + *file.trace;
    }
    return summary;
}

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.text));
}

class PortsFiles : public testing::TestWithParam<FileCase> {};

TEST_P(PortsFiles, ReadEntriesOrNameTheBadLine) {
    const PortsFile file =
        ParsePortsFile(GetParam().text, "/home/u/.config/qv5318/ports.conf", "/home/u");
    EXPECT_EQ(Summary(file), GetParam().parsed) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortsFiles,
    testing::Values(
        FileCase{"", ""}, FileCase{"# only a comment\n\n   \n", ""},
        FileCase{"ASRL1 = /dev/ttyUSB0\n", "1=/dev/ttyUSB0,9600@1"},
        FileCase{"  asrl2=/dev/ttyACM0 , 115200  # bench\r\n", "2=/dev/ttyACM0,115200@1"},
        FileCase{"\xEF\xBB\xBF"
                 "ASRL1 = /dev/ttyUSB0\r\nASRL2 = /dev/ttyUSB1\r\n",
                 "1=/dev/ttyUSB0,9600@1 2=/dev/ttyUSB1,9600@2"},
        FileCase{"ASRL1 = /dev/a\n\xEF\xBB\xBF"
                 "ASRL2 = /dev/b\n",
                 "~/.config/qv5318/ports.conf, line 2: \"\\xEF\\xBB\\xBFASRL2\" is neither "
                 "ASRLn (n from 1 to 9999) nor trace."},
        FileCase{"ASRL3::INSTR = /dev/x#1\nASRL4 = /dev/y\n", "3=/dev/x#1,9600@1 4=/dev/y,9600@2"},
        FileCase{"# header\nTrace = ~/qv5318.trace\nASRL9999=/dev/z",
                 "9999=/dev/z,9600@3 trace=/home/u/qv5318.trace"},
        FileCase{"ASRL1 = /dev/a\n\nASRL1 = /dev/b\n",
                 "~/.config/qv5318/ports.conf, line 3: ASRL1 is already set on line 1."},
        FileCase{"ASRL1 /dev/ttyUSB0\n",
                 "~/.config/qv5318/ports.conf, line 1: \"ASRL1 /dev/ttyUSB0\" is not NAME = "
                 "VALUE."},
        FileCase{"\nASRL0 = /dev/a\n", "~/.config/qv5318/ports.conf, line 2: \"ASRL0\" is neither "
                                       "ASRLn (n from 1 to 9999) nor trace."},
        FileCase{"COM1 = /dev/a\n", "~/.config/qv5318/ports.conf, line 1: \"COM1\" is neither "
                                    "ASRLn (n from 1 to 9999) nor trace."},
        FileCase{"ASRL1 =\n", "~/.config/qv5318/ports.conf, line 1: ASRL1 = \"\" names no "
                              "device; use ASRLn = DEVICE[,BAUD]."},
        FileCase{"ASRL1 = /dev/a,9601\n",
                 "~/.config/qv5318/ports.conf, line 1: ASRL1 = \"/dev/a,9601\" has baud rate "
                 "\"9601\", not a standard rate such as 9600 or 115200; use ASRLn = "
                 "DEVICE[,BAUD]."},
        FileCase{"trace = relative.log\n", "~/.config/qv5318/ports.conf, line 1: trace needs an "
                                           "absolute path (or ~/...), not \"relative.log\"."},
        FileCase{"trace = /a\ntrace = /b\n",
                 "~/.config/qv5318/ports.conf, line 2: trace is already set on line 1."}));

// The file takes exactly the values the variable takes, and turns down the same ones.
TEST(PortValues, AgreeWithTheVariable) {
    for (const char* value :
         {"/dev/ttyUSB0", " /dev/pts/4 , 115200 ", "/dev/a,50", "/dev/a,4000000", "", ",9600",
          "/dev/a,", "/dev/a,9601", "/dev/a,abc", "/dev/a,-9600", "/dev/a,4000001", "a,b,9600"}) {
        const PortResolution variable = ResolvePort(1, value);
        const PortValueParse file = ParsePortValue(value);
        ASSERT_EQ(file.value.has_value(), variable.status == VI_SUCCESS) << value;
        if (file.value) {
            EXPECT_EQ(file.value->device, variable.port.device) << value;
            EXPECT_EQ(file.value->baud, variable.port.baud) << value;
        }
    }
}

// A user file, a system file and an environment, all in a private folder.
class AliasLookup : public testing::Test {
protected:
    AliasSources Sources() {
        return SourcesFrom(
            [this](const std::string& name) -> std::optional<std::string> {
                const auto found = env.find(name);
                return found == env.end() ? std::nullopt : std::optional(found->second);
            },
            (folder.Path() / "etc/ports.conf").string());
    }
    PortLookup Look(int number) { return LookUpOpenSettings(number, Sources()).lookup; }
    void WriteUser(const std::string& text) {
        folder.Write("home/.config/qv5318/ports.conf", text);
    }
    void WriteSystem(const std::string& text) { folder.Write("etc/ports.conf", text); }

    TempFolder folder;
    std::map<std::string, std::string> env{{"HOME", (folder.Path() / "home").string()}};
};

TEST_F(AliasLookup, VariableThenUserFileThenSystemFileThenDefault) {
    WriteUser("ASRL1 = /dev/user1\nASRL2 = /dev/user2,19200\n");
    WriteSystem("ASRL1 = /dev/sys1\nASRL2 = /dev/sys2\nASRL3 = /dev/sys3,115200\n");
    env["QV5318_ASRL1"] = "/dev/var1,57600";

    struct Expected {
        int number;
        PortSource source;
        const char* device;
        int baud;
        std::string origin;
    };
    const std::string etc = (folder.Path() / "etc/ports.conf").string();
    for (const Expected& expected : {
             Expected{1, PortSource::Variable, "/dev/var1", 57600, "QV5318_ASRL1"},
             Expected{2, PortSource::UserFile, "/dev/user2", 19200,
                      "ASRL2 in ~/.config/qv5318/ports.conf, line 2"},
             Expected{3, PortSource::SystemFile, "/dev/sys3", 115200,
                      "ASRL3 in " + etc + ", line 3"},
             Expected{4, PortSource::Default, "/dev/ttyS3", 9600,
                      "ASRL4's default; ASRL4 = DEVICE in ~/.config/qv5318/ports.conf or "
                      "QV5318_ASRL4=DEVICE picks another"},
         }) {
        const PortLookup lookup = Look(expected.number);
        ASSERT_EQ(lookup.status, VI_SUCCESS) << lookup.detail;
        EXPECT_EQ(lookup.source, expected.source) << expected.number;
        EXPECT_EQ(lookup.port.device, expected.device);
        EXPECT_EQ(lookup.port.baud, expected.baud);
        EXPECT_EQ(lookup.port.origin, expected.origin);
        EXPECT_EQ(lookup.port.number, expected.number);
    }
}

TEST_F(AliasLookup, ConfigHomeFromTheVariableWhenAbsolute) {
    folder.Write("xdg/qv5318/ports.conf", "ASRL1 = /dev/xdg\n");
    WriteUser("ASRL1 = /dev/home\n");
    env["XDG_CONFIG_HOME"] = (folder.Path() / "xdg").string();
    EXPECT_EQ(Look(1).port.device, "/dev/xdg");
    env["XDG_CONFIG_HOME"] = "relative/xdg"; // ignored, as the XDG rules say
    EXPECT_EQ(Look(1).port.device, "/dev/home");
    env.erase("HOME");
    env.erase("XDG_CONFIG_HOME");
    const PortLookup lookup = Look(1);
    EXPECT_EQ(lookup.port.device, "/dev/ttyS0");
    EXPECT_NE(
        lookup.port.origin.find(" = DEVICE in " + (folder.Path() / "etc/ports.conf").string()),
        std::string::npos)
        << lookup.port.origin;
}

TEST_F(AliasLookup, ABadLineAnywhereFailsTheOpenWithItsFileAndLine) {
    WriteUser("ASRL1 = /dev/fine\n");
    WriteSystem("# shared\nASRL2 = /dev/a,12345\n");
    env["QV5318_ASRL1"] = "/dev/var";
    const PortLookup lookup = Look(1);
    EXPECT_EQ(lookup.status, VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(lookup.detail.find((folder.Path() / "etc/ports.conf").string() + ", line 2: "), 0u)
        << lookup.detail;
}

TEST_F(AliasLookup, AFileThatCannotBeReadFailsTheOpen) {
    std::filesystem::create_directories(folder.Path() / "home/.config/qv5318/ports.conf");
    const PortLookup lookup = Look(1);
    EXPECT_EQ(lookup.status, VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(lookup.detail, "Cannot read ~/.config/qv5318/ports.conf: Is a directory.");
}

TEST_F(AliasLookup, AMalformedVariableKeepsItsOwnMessage) {
    env["QV5318_ASRL2"] = "/dev/a,7";
    const PortLookup lookup = Look(2);
    EXPECT_EQ(lookup.status, VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(lookup.detail, ResolvePort(2, "/dev/a,7").detail);
}

TEST_F(AliasLookup, TraceFromTheVariableThenTheFiles) {
    const auto trace = [this] { return LookUpOpenSettings(1, Sources()).trace; };
    EXPECT_FALSE(trace());
    WriteSystem("trace = /var/log/sys.trace\n");
    EXPECT_EQ(trace()->path, "/var/log/sys.trace");
    WriteUser("\ntrace = ~/bench.trace\n");
    EXPECT_EQ(trace()->path, (folder.Path() / "home/bench.trace").string());
    EXPECT_EQ(trace()->origin, "~/.config/qv5318/ports.conf, line 2");
    env["QV5318_TRACE"] = "here.trace";
    EXPECT_EQ(trace()->path, "here.trace");
    EXPECT_EQ(trace()->origin, "QV5318_TRACE");
    env["QV5318_TRACE"] = ""; // set but empty: no trace at all
    EXPECT_FALSE(trace());
}

// The hint goes in whole or not at all, so a message never ends in a cut-off hint.
TEST(OtherPortHint, IsAddedOnlyWhenTheMessageStillFits) {
    const std::string detail = "No reply from /dev/ttyS2.";
    const std::string hinted =
        "No reply from /dev/ttyS2. It is ASRL3's default; qv5318-ports set ASRL3 DEVICE picks "
        "another.";
    EXPECT_EQ(WithOtherPortHint(detail, 3, 1000), hinted);
    EXPECT_EQ(WithOtherPortHint(detail, 3, hinted.size()), hinted);
    EXPECT_EQ(WithOtherPortHint(detail, 3, hinted.size() - 1), detail);
    EXPECT_EQ(WithOtherPortHint(detail, 3, 0), detail);
}

} // namespace
