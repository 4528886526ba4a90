/*
 * Checks how a port number becomes a device: ports.conf text is parsed into entries, and these are
 * ranked with environment variables and built-in defaults. The parser tests work on strings alone.
 * The lookup tests write real files into a private folder and replace the environment, the trust
 * rules and the console files, so the machine's own settings do not decide. Messages are mostly
 * compared word for word, so a change of wording in the driver has to be made here too.
 */
#include "PortAliases.h"

#include "TempFolder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace qv5318;
using test_files::TempFolder;

// One row of the table below: a whole file's text and the one string that Summary must give for
// it.
struct FileCase {
    const char* text;
    // Expected entries as "n=device,baud" joined by spaces, then " trace=PATH"; or the problem.
    const char* parsed;
};

// Puts a parsed file into one string, so that a row needs a single comparison. A problem takes the
// place of everything else; that no entries remain beside it is checked for NUL bytes further
// down.
std::string Summary(const PortsFile& file) {
    if (!file.problem.empty()) {
        return file.problem;
    }
    std::string summary;
    for (const PortsFileEntry& entry : file.ports) {
        // The line number follows an "@", as in "2=/dev/ttyUSB1,9600@2", so each row also checks
        // the numbers that messages later quote.
        summary += (summary.empty() ? "" : " ") + std::to_string(entry.number) + "=" +
                   entry.value.device + "," + std::to_string(entry.value.baud) + "@" +
                   std::to_string(entry.line);
    }
    if (file.trace) {
        // One side has to be a std::string here: two C strings cannot be joined with +.
        summary += (summary.empty() ? "" : " ") + std::string("trace=") + *file.trace;
    }
    return summary;
}

// GoogleTest finds this function by its argument's type, so it has to stay in the same namespace
// as FileCase. Without it a failing row would be shown as the raw bytes of two pointers; this way
// the text appears with its line ends and other control bytes escaped.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.text));
}

class PortsFiles : public testing::TestWithParam<FileCase> {};

TEST_P(PortsFiles, ReadEntriesOrNameTheBadLine) {
    // The file lies below the home folder passed with it, so messages shorten its path to
    // "~/.config/...". The same home replaces the "~" of a trace path.
    const PortsFile file =
        ParsePortsFile(GetParam().text, "/home/u/.config/qv5318/ports.conf", "/home/u");
    EXPECT_EQ(Summary(file), GetParam().parsed) << GetParam().text;
}

// Some rules show only when rows are compared. Names are taken in any case, a missing baud rate
// becomes 9600, and the last line needs no line end. A "#" inside a device name, as in /dev/x#1,
// belongs to the name. A byte order mark is skipped at the start of the file only. One bad line
// costs the whole file, even the good lines before it. The mark's literal is split from "ASRL"
// because A is a hex digit and would be read as part of the last escape.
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
                 "~/.config/qv5318/ports.conf, line 2: trace is already set on line 1."},
        // Network lines and reply timeouts: a network line's device is its URL.
        FileCase{"ASRL1 = socket://lab-pi:4001   # the rack's device server\n"
                 "ASRL2 = rfc2217://[fe80::1]:2217, 115200\n"
                 "ASRL3 = /dev/ttyUSB0, 9600, timeout=10s\n",
                 "1=socket://lab-pi:4001,9600@1 2=rfc2217://[fe80::1]:2217,115200@2 "
                 "3=/dev/ttyUSB0,9600@3"},
        FileCase{"ASRL1 = socket://lab-pi\n",
                 "~/.config/qv5318/ports.conf, line 1: ASRL1 = \"socket://lab-pi\" has no port "
                 "after the host; write socket://HOST:PORT[,BAUD] (an IPv6 address in brackets)."},
        FileCase{"\nASRL4 = /dev/ttyUSB0,timeout=0\n",
                 "~/.config/qv5318/ports.conf, line 2: ASRL4 = \"/dev/ttyUSB0,timeout=0\" has "
                 "timeout \"0\"; write timeout=MS, timeout=Nms or timeout=Ns, from 1 ms to 3600 "
                 "s."}));

// A C string ends at a NUL, so a value holding one would open another device than it names:
// the line is refused, naming the file, the line and the column.
TEST(PortsFileBytes, ANulAnywhereInALineIsRefused) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL, which a plain C string would lose. Columns count
    // from 1: "ASRL1 = /dev/pts/5" has 18 characters, so the NUL behind it is at column 19. The
    // third row shows that a NUL inside a comment is refused as well.
    for (const auto& [text, problem] : std::vector<std::pair<std::string, std::string>>{
             {"# bench\nASRL1 = /dev/pts/5\0junk\n"s, "line 2: a NUL byte at column 19"},
             {"trace = /tmp/t\0/etc/passwd\n"s, "line 1: a NUL byte at column 15"},
             {"ASRL1 = /dev/a  # note \0\n"s, "line 1: a NUL byte at column 24"},
             {"\0"s, "line 1: a NUL byte at column 1"},
         }) {
        const PortsFile file = ParsePortsFile(text, "/home/u/.config/qv5318/ports.conf", "/home/u");
        EXPECT_EQ(file.problem,
                  "~/.config/qv5318/ports.conf, " + problem + "; remove it: a ports.conf is text.")
            << testing::PrintToString(text);
        // Nothing of a refused file is handed on, so a caller cannot use the lines before the bad
        // one by mistake.
        EXPECT_TRUE(file.ports.empty() && !file.trace);
    }
}

// The file takes exactly the values the variable takes, and turns down the same ones.
TEST(PortValues, AgreeWithTheVariable) {
    // A form added to one parser belongs in this list, so that the other is held to it. What is
    // compared is whether a value is accepted and what it yields; the wording of refusals may
    // differ.
    for (const char* value :
         {"/dev/ttyUSB0", " /dev/pts/4 , 115200 ", "/dev/a,50", "/dev/a,4000000", "", ",9600",
          "/dev/a,", "/dev/a,9601", "/dev/a,abc", "/dev/a,-9600", "/dev/a,4000001", "a,b,9600",
          "socket://h:1", "rfc2217://h:1,115200,timeout=2s", "socket://h", "/dev/a,timeout=9s",
          "/dev/a,timeout=0", "ftp://h:1"}) {
        const PortResolution variable = ResolvePort(1, value);
        const PortValueParse file = ParsePortValue(value);
        // This has to stop the test on a difference, since the comparisons below make sense only
        // when both sides accepted the value.
        ASSERT_EQ(file.value.has_value(), variable.status == VI_SUCCESS) << value;
        if (file.value) {
            EXPECT_EQ(file.value->device, variable.port.device) << value;
            EXPECT_EQ(file.value->baud, variable.port.baud) << value;
            EXPECT_EQ(file.value->kind, variable.port.kind) << value;
            EXPECT_EQ(file.value->replyTimeoutMs, variable.port.replyTimeoutMs) << value;
        }
    }
}

// A user file, a system file and an environment, all in a private folder.
class AliasLookup : public testing::Test {
protected:
    AliasSources Sources() {
        // The lookup function reads env through this, so a test can change env between two
        // lookups, and the result must not outlive the fixture.
        AliasSources sources = SourcesFrom(
            [this](const std::string& name) -> std::optional<std::string> {
                // A name that is not set gives nullopt and an empty one gives an empty string. The
                // two must stay apart: an empty QV5318_TRACE turns the trace off, while an unset
                // one leaves it to the files.
                const auto found = env.find(name);
                return found == env.end() ? std::nullopt : std::optional(found->second);
            },
            (folder.Path() / "etc/ports.conf").string());
        // The files lie in a private folder under /tmp, which everyone may write, and the
        // "system" file is the test's own: trusted from the private folder down (FileTrustTest).
        sources.trust.top = folder.Path().string();
        sources.trust.administrator = ::geteuid();
        // No console unless a test makes one: the machine's own must not decide.
        sources.consoles = {(folder.Path() / "proc-consoles").string(),
                            (folder.Path() / "sys").string()};
        return sources;
    }
    // The sources are built afresh for each lookup, so files and variables changed since the last
    // one count.
    PortLookup Look(int number) { return LookUpOpenSettings(number, Sources()).lookup; }
    void WriteUser(const std::string& text) {
        folder.Write("home/.config/qv5318/ports.conf", text);
    }
    void WriteSystem(const std::string& text) { folder.Write("etc/ports.conf", text); }

    // This has to be declared before env, whose initial value asks it for its path; members are
    // initialised in the order of their declaration.
    TempFolder folder;
    std::map<std::string, std::string> env{{"HOME", (folder.Path() / "home").string()}};
};

// Port 1 is named in all three places, port 2 in both files, port 3 in the system file only and
// port 4 nowhere, so each port shows one more source dropping out.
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
    // A default device counts from 0 while ports count from 1, so ASRL4 gives /dev/ttyS3. The
    // origin is text for the user: the home folder is shortened to "~", and a default tells how to
    // pick another device.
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

TEST_F(AliasLookup, ANetworkLineAndItsTimeoutComeThroughFromTheFile) {
    WriteUser("ASRL1 = rfc2217://lab-pi:4001,115200,timeout=5s\nASRL2 = /dev/ttyUSB1\n");
    const PortLookup lookup = Look(1);
    ASSERT_EQ(lookup.status, VI_SUCCESS) << lookup.detail;
    EXPECT_EQ(lookup.port.kind, LineKind::Rfc2217);
    // The device keeps the URL without the baud rate and timeout, which go into fields of their
    // own, as do the host and port.
    EXPECT_EQ(lookup.port.device, "rfc2217://lab-pi:4001");
    EXPECT_EQ(lookup.port.address.host, "lab-pi");
    EXPECT_EQ(lookup.port.address.port, 4001);
    EXPECT_EQ(lookup.port.baud, 115200);
    EXPECT_EQ(lookup.port.replyTimeoutMs, 5000);
    const PortLookup plain = Look(2);
    EXPECT_EQ(plain.port.kind, LineKind::Serial);
    // A line without a timeout leaves the field unset, so that "not given" can be told from any
    // given number.
    EXPECT_FALSE(plain.port.replyTimeoutMs);
}

TEST_F(AliasLookup, ConfigHomeFromTheVariableWhenAbsolute) {
    folder.Write("xdg/qv5318/ports.conf", "ASRL1 = /dev/xdg\n");
    WriteUser("ASRL1 = /dev/home\n");
    env["XDG_CONFIG_HOME"] = (folder.Path() / "xdg").string();
    // Both files name ASRL1, so the device shows which of the two was read.
    EXPECT_EQ(Look(1).port.device, "/dev/xdg");
    env["XDG_CONFIG_HOME"] = "relative/xdg"; // ignored, as the XDG rules say
    EXPECT_EQ(Look(1).port.device, "/dev/home");
    // With both variables gone there is no place for a user file. The files written above still
    // exist but are not found, and the default's hint has to name the system file instead.
    env.erase("HOME");
    env.erase("XDG_CONFIG_HOME");
    const PortLookup lookup = Look(1);
    EXPECT_EQ(lookup.port.device, "/dev/ttyS0");
    // The system file, its path cut in its middle when long (a long TMPDIR).
    EXPECT_TRUE(
        lookup.port.origin.ends_with("/etc/ports.conf or QV5318_ASRL1=DEVICE picks another"))
        << lookup.port.origin;
}

// The bad line is about ASRL2 and stands in the file that ranks last, while ASRL1 has a good
// variable and a good user entry. The open of ASRL1 fails all the same: every file is checked
// before any source is chosen.
TEST_F(AliasLookup, ABadLineAnywhereFailsTheOpenWithItsFileAndLine) {
    WriteUser("ASRL1 = /dev/fine\n");
    WriteSystem("# shared\nASRL2 = /dev/a,12345\n");
    env["QV5318_ASRL1"] = "/dev/var";
    const PortLookup lookup = Look(1);
    EXPECT_EQ(lookup.status, VI_ERROR_INV_RSRC_NAME);
    // Position 0 means that the message starts with the file and line; the rest of it is covered
    // by the table above.
    EXPECT_EQ(lookup.detail.find((folder.Path() / "etc/ports.conf").string() + ", line 2: "), 0u)
        << lookup.detail;
}

TEST_F(AliasLookup, AFileThatCannotBeReadFailsTheOpen) {
    // A folder in the file's place cannot be read as a file by anyone, root included, so this
    // works whoever runs the test.
    std::filesystem::create_directories(folder.Path() / "home/.config/qv5318/ports.conf");
    const PortLookup lookup = Look(1);
    EXPECT_EQ(lookup.status, VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(lookup.detail, "Cannot read ~/.config/qv5318/ports.conf: Is a directory.");
}

TEST_F(AliasLookup, AMalformedVariableKeepsItsOwnMessage) {
    env["QV5318_ASRL2"] = "/dev/a,7";
    const PortLookup lookup = Look(2);
    EXPECT_EQ(lookup.status, VI_ERROR_INV_RSRC_NAME);
    // The variable's problem comes through exactly as ResolvePort words it, with no file or line
    // put before it.
    EXPECT_EQ(lookup.detail, ResolvePort(2, "/dev/a,7").detail);
}

TEST_F(AliasLookup, TraceFromTheVariableThenTheFiles) {
    // Each call looks everything up again, so the steps below build on each other: every new
    // source outranks those already there.
    const auto trace = [this] { return LookUpOpenSettings(1, Sources()).trace; };
    EXPECT_FALSE(trace());
    WriteSystem("trace = /var/log/sys.trace\n");
    EXPECT_EQ(trace()->path, "/var/log/sys.trace");
    WriteUser("\ntrace = ~/bench.trace\n");
    EXPECT_EQ(trace()->path, (folder.Path() / "home/bench.trace").string());
    EXPECT_EQ(trace()->origin, "~/.config/qv5318/ports.conf, line 2");
    env["QV5318_TRACE"] = "here.trace";
    // A relative path is taken from the variable as it stands, whereas in a ports.conf it is
    // refused.
    EXPECT_EQ(trace()->path, "here.trace");
    EXPECT_EQ(trace()->origin, "QV5318_TRACE");
    env["QV5318_TRACE"] = ""; // set but empty: no trace at all
    // Both files still name a trace at this point, so the empty variable ends the search instead
    // of passing it on to them.
    EXPECT_FALSE(trace());
}

// The kernel tells its consoles in /proc/consoles and in sysfs; either is enough to keep the
// driver off a default port that is one. A port named by a file or the variable is the user's
// choice and opens.
TEST_F(AliasLookup, ADefaultPortThatIsTheConsoleIsRefused) {
    const std::string consoles = (folder.Path() / "proc-consoles").string();
    struct Case {
        const char* name;
        std::function<void()> make; // the console's traces, in the fake files
        const char* source;         // in the message; empty: not a console
    };
    // The kernel's lists may name several consoles, so ttyS0 is placed second in both of them. In
    // the last row all three places exist but none makes ttyS0 a console.
    for (const Case& c : std::vector<Case>{
             {"nothing says so", [] {}, ""},
             {"/proc/consoles",
              [&] {
                  folder.Write("proc-consoles",
                               "tty0  -WU (E p  )    4:1\nttyS0 -W- (EC p a) 4:64\n");
              },
              "consoles"},
             {"sysfs console attribute",
              [&] { folder.Write("sys/class/tty/ttyS0/console", "Y\n"); }, "sysfs"},
             {"sysfs active consoles",
              [&] { folder.Write("sys/class/tty/console/active", "tty0 ttyS0\n"); }, "sysfs"},
             {"another port is the console",
              [&] {
                  folder.Write("proc-consoles", "ttyS1 -W- (EC p a) 4:65\n");
                  // The attribute's content decides, not its presence: N means that this port is
                  // not a console.
                  folder.Write("sys/class/tty/ttyS0/console", "N\n");
                  folder.Write("sys/class/tty/console/active", "ttyS10\n");
              },
              ""},
         }) {
        SCOPED_TRACE(c.name);
        // The traces of the row before must go first, or its console would still be found. Neither
        // call fails when there is nothing to remove.
        std::filesystem::remove_all(folder.Path() / "sys");
        std::filesystem::remove(consoles);
        c.make();
        const PortLookup lookup = Look(1);
        if (*c.source == '\0') {
            EXPECT_EQ(lookup.status, VI_SUCCESS) << lookup.detail;
            continue;
        }
        // This status differs from the one for a bad line or value: the settings are in order, but
        // the default device may not be used.
        EXPECT_EQ(lookup.status, VI_ERROR_RSRC_NFOUND);
        // The message ends with the place that gave the console away. Both sysfs files are
        // reported under the one name.
        const std::string from = std::string(c.source) == "sysfs" ? "sysfs" : "/proc/consoles";
        EXPECT_EQ(lookup.detail, "/dev/ttyS0 (ASRL1's default) is the system console; not opened. "
                                 "Run qv5318-ports find, then qv5318-ports set ASRL1 DEVICE (" +
                                     from + ").");
        // Named by the user, the same device is theirs to open.
        env["QV5318_ASRL1"] = "/dev/ttyS0";
        EXPECT_EQ(Look(1).status, VI_SUCCESS);
        // The variable outranks the file, so it has to go before the file's turn; otherwise the
        // next check would only repeat the last one.
        env.erase("QV5318_ASRL1");
        WriteUser("ASRL1 = /dev/ttyS0\n");
        EXPECT_EQ(Look(1).status, VI_SUCCESS);
        // If the file stayed, ASRL1 would be a port named by the user in the next row too, and the
        // default would no longer be tested.
        std::filesystem::remove(folder.Path() / "home/.config/qv5318/ports.conf");
    }
}

// The hint goes in whole or not at all, so a message never ends in a cut-off hint.
TEST(OtherPortHint, IsAddedOnlyWhenTheMessageStillFits) {
    const std::string detail = "No reply from /dev/ttyS2.";
    const std::string hinted =
        "No reply from /dev/ttyS2. It is ASRL3's default; qv5318-ports set ASRL3 DEVICE picks "
        "another.";
    EXPECT_EQ(WithOtherPortHint(detail, 3, 1000), hinted);
    // The limit is the greatest length allowed, without a closing NUL: a message of exactly that
    // length keeps its hint, and one character less drops the hint whole.
    EXPECT_EQ(WithOtherPortHint(detail, 3, hinted.size()), hinted);
    EXPECT_EQ(WithOtherPortHint(detail, 3, hinted.size() - 1), detail);
    // The detail itself is never shortened, even when it is longer than the limit; a caller with a
    // fixed buffer still has to cut it.
    EXPECT_EQ(WithOtherPortHint(detail, 3, 0), detail);
}

} // namespace
