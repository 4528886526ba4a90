// The I/O trace on its own: entry format against the simulator's transcript, the order of lines
// and events around a link, and a trace file that cannot be written.
#include "IoTrace.h"

#include "PortAccess.h"
#include "TempFolder.h"
#include "Transcript.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qv5318;
using test_files::Lines;
using test_files::ReadText;
using test_files::TempFolder;
namespace fs = std::filesystem;

// A link that hands out prepared read results in order and records what is written.
class FakeLink final : public Transport {
public:
    struct Reply {
        IoResult result;
        std::string line;
    };
    std::deque<Reply> replies;
    IoResult writeResult;
    std::vector<std::string> written;

    IoResult Write(std::string_view bytes, Deadline) override {
        written.emplace_back(bytes);
        return writeResult;
    }
    IoResult ReadLine(std::string& line, Deadline) override {
        if (replies.empty()) {
            return IoResult{IoError::Timeout, 0, ""};
        }
        Reply reply = std::move(replies.front());
        replies.pop_front();
        line = reply.line;
        return reply.result;
    }
    void DiscardInput() override {}
    void Interrupt() override {}
    std::string Name() const override { return "fake"; }
    int Baud() const override { return 9600; }
};

// What follows the timestamp, the session and the device.
std::string Body(const std::string& line) {
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = line.find(' ', at) + 1;
    }
    return line.substr(at);
}

struct Recorded {
    std::vector<std::string> messages;
    TraceWarnings warnings{[this](const std::string& m) { messages.push_back(m); }};
};

TEST(TraceEntries, TimestampSessionDeviceThenTheSimulatorsTranscriptLine) {
    const auto when = std::chrono::system_clock::time_point(
        std::chrono::microseconds(1700000000123456LL)); // 2023-11-14T22:13:20.123456Z
    EXPECT_EQ(TraceEntry(when, 0x10001, "/dev/pts/4", "> ", "*IDN?\n"),
              "2023-11-14T22:13:20.123456Z 0x00010001 /dev/pts/4 > *IDN?\n");
    EXPECT_EQ(TraceEntry(when, VI_NULL, "/dev/ttyUSB0", "# ", "timeout"),
              "2023-11-14T22:13:20.123456Z - /dev/ttyUSB0 # timeout\n");
    EXPECT_EQ(TraceEntry(std::chrono::system_clock::time_point(std::chrono::seconds(86400)),
                         0xFFFFFFFF, "d", "# ", "x"),
              "1970-01-02T00:00:00.000000Z 0xFFFFFFFF d # x\n");
    // A device name with a blank or a control byte cannot split the entry's fields.
    EXPECT_EQ(Body(TraceEntry(when, 1, "/tmp/a b\n", "> ", "x")), "> x\n");
    // Every byte escapes as the simulator's transcript escapes it, so the two read alike.
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        everyByte += static_cast<char>(byte);
    }
    for (const std::string& text : {everyByte, std::string("a\\b\r\n"), std::string("\n")}) {
        EXPECT_EQ(Body(TraceEntry(when, 1, "d", "< ", text)), qvsim::TranscriptLine("< ", text));
    }
}

class TracedLink : public testing::Test {
public:
    std::unique_ptr<TracingTransport> Open(const std::string& tracePath) {
        auto inner = std::make_unique<FakeLink>();
        fake = inner.get();
        return std::make_unique<TracingTransport>(
            std::move(inner),
            IoTrace::Open(tracePath, "QV5318_TRACE", "/dev/pts/7", recorded.warnings, user));
    }
    static Deadline Soon() { return Deadline::After(std::chrono::milliseconds(100)); }

    TempFolder folder;
    std::string path = (folder.Path() / "io.trace").string();
    FakeLink* fake = nullptr;
    Recorded recorded;
    uid_t user = ::geteuid(); // whose trace it is
};

TEST_F(TracedLink, EveryLineFaultAndEventInOrder) {
    folder.Write("io.trace", "earlier run\n");
    {
        auto link = Open(path);
        EXPECT_TRUE(IsTraced(*link));
        fake->replies.push_back({IoResult{}, "QVLABS,QV5318,SIM005318,1.0.0"});
        fake->replies.push_back({IoResult{IoError::Timeout, 0, "12,3"}, ""});
        fake->replies.push_back({IoResult{IoError::HangUp, 0, ""}, ""});
        std::string line;
        ASSERT_TRUE(link->Write("*IDN?\n", Soon()).Ok());
        ASSERT_TRUE(link->ReadLine(line, Soon()).Ok());
        EXPECT_EQ(line, "QVLABS,QV5318,SIM005318,1.0.0");
        link->Trace().SetSession(0x10002);
        ASSERT_TRUE(link->Write("FETC?\n", Soon()).Ok());
        EXPECT_EQ(link->ReadLine(line, Soon()).error, IoError::Timeout);
        TraceEvent(*link, "late reply dropped");
        fake->writeResult = IoResult{IoError::System, EIO, ""};
        EXPECT_EQ(link->Write("INIT\n", Soon()).error, IoError::System);
        EXPECT_EQ(link->ReadLine(line, Soon()).error, IoError::HangUp);
        // The calls reached the link unchanged.
        EXPECT_EQ(fake->written, (std::vector<std::string>{"*IDN?\n", "FETC?\n", "INIT\n"}));
    }
    const std::vector<std::string> lines = Lines(ReadText(path));
    ASSERT_EQ(lines.size(), 11u) << ReadText(path);
    EXPECT_EQ(lines[0], "earlier run"); // appended, never truncated
    const std::vector<std::string> bodies = {"# open at 9600 baud",
                                             "> *IDN?",
                                             "< QVLABS,QV5318,SIM005318,1.0.0",
                                             "> FETC?",
                                             "# timeout; received so far: 12,3",
                                             "# late reply dropped",
                                             "> INIT",
                                             "# while sending: device error: Input/output error",
                                             "# hang-up",
                                             "# close"};
    const std::regex entry(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (-|0x00010002) /dev/pts/7 .*)");
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i + 1], entry)) << lines[i + 1];
        EXPECT_EQ(Body(lines[i + 1]), bodies[i]);
    }
    EXPECT_NE(lines[3].find(" - "), std::string::npos) << "before the session exists";
    EXPECT_NE(lines[4].find(" 0x00010002 "), std::string::npos);
    EXPECT_TRUE(recorded.messages.empty());
}

// Events for a link without a trace go nowhere, and cost no more than a type check.
TEST(TraceEvents, AnUntracedLinkTakesThemSilently) {
    FakeLink plain;
    TraceEvent(plain, "resynchronised");
    EXPECT_TRUE(plain.written.empty());
    EXPECT_FALSE(IsTraced(plain));
    EXPECT_EQ(FailureEvent(VI_ERROR_TMO, "No reply."), "fault 0xBFFF0015: No reply.");
    EXPECT_EQ(FailureEvent(IVIDMM_WARN_OVER_RANGE, "x"), "warning 0x3FFA2001: x");
}

// Where a trace must not go: each is refused before anything is written, with one warning per
// file however many sessions use it, and every result of the link stays as it was.
struct Target {
    std::string path;
    std::function<void()> nothingArrived;
};

struct RefusedTrace {
    const char* name;
    std::function<Target(TracedLink& test)> make; // the trace's path, in the test's folder
    std::string fixAndDetail; // the message's end, after "the driver goes on without it. "
};

void PrintTo(const RefusedTrace& c, std::ostream* os) {
    *os << c.name;
}

class RefusedTraces : public TracedLink, public testing::WithParamInterface<RefusedTrace> {};

TEST_P(RefusedTraces, AreNeverWrittenAndChangeNothing) {
    const Target target = GetParam().make(*this);
    for (int session = 0; session < 2; ++session) {
        auto link = Open(target.path);
        fake->replies.push_back({IoResult{}, "QVLABS,QV5318,SIM005318,1.0.0"});
        std::string line;
        EXPECT_TRUE(link->Write("*IDN?\n", Soon()).Ok());
        EXPECT_TRUE(link->ReadLine(line, Soon()).Ok());
        EXPECT_EQ(line, "QVLABS,QV5318,SIM005318,1.0.0");
        EXPECT_EQ(link->ReadLine(line, Soon()).error, IoError::Timeout);
        EXPECT_FALSE(link->Trace().Writing());
        EXPECT_EQ(fake->written, std::vector<std::string>{"*IDN?\n"});
    }
    target.nothingArrived();
    ASSERT_EQ(recorded.messages.size(), 1u);
    std::string expected = GetParam().fixAndDetail;
    if (const std::size_t at = expected.find("{T}"); at != std::string::npos) {
        expected.replace(at, 3, folder.Path().string());
    }
    EXPECT_EQ(recorded.messages[0], "QV5318: not writing the I/O trace " + target.path +
                                        " (set by QV5318_TRACE); the driver goes on without it. " +
                                        expected);
}

// A file of the test's that must keep its text.
Target Beside(TracedLink& test, const std::string& name, const std::string& text,
              const std::function<void(const std::string& file, const std::string& trace)>& make) {
    const std::string file = test.folder.Write(name, text);
    const std::string trace = (test.folder.Path() / "io.trace").string();
    make(file, trace);
    return Target{trace, [file, text] { EXPECT_EQ(ReadText(file), text) << file; }};
}

Target Nothing(const std::string& path) {
    return Target{path, [] {}};
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedTraces,
    testing::Values(
        RefusedTrace{"a symbolic link to a file of the user's",
                     [](TracedLink& test) {
                         return Beside(test, "mine", "mine\n",
                                       [](const std::string& file, const std::string& trace) {
                                           std::filesystem::create_symlink(file, trace);
                                       });
                     },
                     "Name the file itself, not a link to it (it is a symbolic link)."},
        RefusedTrace{"a dangling link",
                     [](TracedLink& test) {
                         const std::filesystem::path made = test.folder.Path() / "made";
                         const std::filesystem::path trace = test.folder.Path() / "io.trace";
                         std::filesystem::create_symlink(made, trace);
                         return Target{trace.string(), [made] {
                                           EXPECT_FALSE(std::filesystem::exists(made))
                                               << "the link's target is not made";
                                       }};
                     },
                     "Name the file itself, not a link to it (it is a symbolic link)."},
        RefusedTrace{"a FIFO nobody reads",
                     [](TracedLink& test) {
                         const std::string trace = (test.folder.Path() / "io.fifo").string();
                         EXPECT_EQ(::mkfifo(trace.c_str(), 0600), 0);
                         return Nothing(trace);
                     },
                     "Name a regular file of yours (it is a FIFO)."},
        RefusedTrace{"a FIFO with a reader",
                     [](TracedLink& test) {
                         const std::string trace = (test.folder.Path() / "io.fifo").string();
                         EXPECT_EQ(::mkfifo(trace.c_str(), 0600), 0);
                         const int reader = ::open(trace.c_str(), O_RDONLY | O_NONBLOCK);
                         return Target{trace, [reader] {
                                           char byte = 0;
                                           EXPECT_LE(::read(reader, &byte, 1), 0)
                                               << "nothing written";
                                           ::close(reader);
                                       }};
                     },
                     "Name a regular file of yours (it is a FIFO)."},
        RefusedTrace{"a terminal, as the instrument's own",
                     [](TracedLink&) {
                         const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
                         EXPECT_GE(master, 0);
                         EXPECT_EQ(::grantpt(master), 0);
                         EXPECT_EQ(::unlockpt(master), 0);
                         return Target{::ptsname(master), [master] {
                                           char byte = 0;
                                           EXPECT_LT(::read(master, &byte, 1), 0)
                                               << "nothing reached the terminal";
                                           ::close(master);
                                       }};
                     },
                     "Name a regular file of yours (it is a character device)."},
        RefusedTrace{"a folder",
                     [](TracedLink& test) {
                         std::filesystem::create_directory(test.folder.Path() / "io.trace");
                         return Nothing((test.folder.Path() / "io.trace").string());
                     },
                     "Name a regular file of yours (it is a folder)."},
        RefusedTrace{"another user's file",
                     [](TracedLink& test) {
                         test.user = 2000000042; // the test's file is someone else's to this user
                         return Beside(test, "io.trace", "theirs\n",
                                       [](const std::string&, const std::string&) {});
                     },
                     "Name a file of your own (it belongs to " + DescribeOwner(::geteuid()) + ")."},
        RefusedTrace{"a second name of a file",
                     [](TracedLink& test) {
                         return Beside(test, "mine", "mine\n",
                                       [](const std::string& file, const std::string& trace) {
                                           std::filesystem::create_hard_link(file, trace);
                                       });
                     },
                     "Name a file of your own with no other name (it has 2 names)."},
        RefusedTrace{"a folder on the way that others may write",
                     [](TracedLink& test) {
                         const fs::path shared = test.folder.Path() / "shared";
                         fs::create_directory(shared);
                         EXPECT_EQ(::chmod(shared.c_str(), 0777), 0);
                         return Nothing((shared / "io.trace").string());
                     },
                     "Name a file in a folder only you or root may change (others may write "
                     "its folder {T}/shared (world-writable, mode 0777))."},
        RefusedTrace{"a linked folder whose link others could have put there",
                     [](TracedLink& test) {
                         const fs::path shared = test.folder.Path() / "shared";
                         const fs::path target = test.folder.Path() / "target";
                         fs::create_directory(shared);
                         fs::create_directory(target);
                         EXPECT_EQ(::chmod(target.c_str(), 0700), 0);
                         fs::create_symlink(target, shared / "logs");
                         EXPECT_EQ(::chmod(shared.c_str(), 0777), 0);
                         return Target{(shared / "logs/io.trace").string(),
                                       [target] { EXPECT_FALSE(fs::exists(target / "io.trace")); }};
                     },
                     "Name a file in a folder only you or root may change (others may write "
                     "its folder {T}/shared (world-writable, mode 0777))."},
        RefusedTrace{"a file in a folder that is not there",
                     [](TracedLink& test) {
                         return Nothing((test.folder.Path() / "missing/io.trace").string());
                     },
                     "Make its folder, or name another file (No such file or directory)."}));

// A trace through a linked folder of the user's own (a linked home, say) is written where the
// link leads.
TEST_F(TracedLink, ALinkedFolderOfTheUsersOwnIsFollowed) {
    const fs::path target = folder.Path() / "elsewhere";
    fs::create_directory(target);
    ASSERT_EQ(::chmod(target.c_str(), 0700), 0);
    fs::create_symlink(target, folder.Path() / "home");
    {
        auto link = Open((folder.Path() / "home/io.trace").string());
        EXPECT_TRUE(link->Trace().Writing());
        ASSERT_TRUE(link->Write("*IDN?\n", Soon()).Ok());
    }
    EXPECT_NE(ReadText(target / "io.trace").find("> *IDN?"), std::string::npos);
    EXPECT_TRUE(recorded.messages.empty());
}

// A new trace is the user's alone, whatever the umask: the lines may carry what the
// instrument holds.
TEST_F(TracedLink, ANewTraceHasModeSixHundred) {
    const mode_t saved = ::umask(0);
    { auto link = Open(path); }
    ::umask(saved);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(Lines(ReadText(path)).size(), 2u) << "open and close";
    EXPECT_TRUE(recorded.messages.empty());
}

// ---- a full disk

// What a child process that filled a trace saw: the file's text and the warnings; or, when it
// could not set up its disk, why.
struct FilledTrace {
    std::string text;
    std::vector<std::string> warnings;
    std::string skipped;
};

constexpr int kEntries = 200;

// In a child process: `prepare` makes the disk (a tiny tmpfs, a file size limit) and names the
// folder the trace goes in, or fails with a reason; then kEntries entries of the same size go to
// the trace, and the file and the warnings come back through a pipe.
FilledTrace FillInAChild(const std::function<std::string(std::string& folder)>& prepare,
                         std::string folder) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {"", {}, "no pipe"};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string out;
        const std::string problem = prepare(folder);
        if (!problem.empty()) {
            out = "skip\n" + problem;
        } else {
            std::vector<std::string> warnings;
            TraceWarnings sink([&warnings](const std::string& m) { warnings.push_back(m); });
            const std::string path = folder + "/io.trace";
            {
                const auto trace = IoTrace::Open(path, "QV5318_TRACE", "/dev/pts/7", sink);
                char line[32];
                for (int n = 0; n < kEntries; ++n) {
                    std::snprintf(line, sizeof line, "line %04d xxxxxxxxxxxxxxxx", n);
                    trace->Sent(line);
                }
            }
            out = "done\n" + ReadText(path) + '\0';
            for (const std::string& warning : warnings) {
                out += warning + '\n';
            }
        }
        for (std::size_t at = 0; at < out.size();) {
            const ssize_t written = ::write(pipeFds[1], out.data() + at, out.size() - at);
            if (written <= 0) {
                break;
            }
            at += static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) {
        got.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child died (SIGXFSZ would mean the trace wrote past the limit): " << status;
    if (got.starts_with("skip\n")) {
        return {"", {}, got.substr(5)};
    }
    FilledTrace filled;
    const std::size_t nul = got.find('\0');
    if (!got.starts_with("done\n") || nul == std::string::npos) {
        ADD_FAILURE() << "the child said: " << got;
        return filled;
    }
    filled.text = got.substr(5, nul - 5);
    filled.warnings = Lines(got.substr(nul + 1));
    return filled;
}

bool WriteFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A tmpfs of one page in a mount namespace of the child's own (with a user namespace for an
// ordinary user), so nothing outside the child sees it.
std::string MountTinyTmpfs(std::string& folder) {
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("no mount namespace: ") + std::strerror(errno);
        }
    } else {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return std::string("no user namespace: ") + std::strerror(errno);
        }
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return "cannot map the user into its namespace";
        }
    }
    // Private first, so that the mount cannot spread to the namespace the child came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4k") != 0) {
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
    return "";
}

std::string LimitFileSize(std::string&) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1000; // SIGXFSZ keeps its default: crossing the limit would kill the child
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < limit.rlim_cur) {
        return "the hard file size limit is below 1000 bytes";
    }
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : std::strerror(errno);
}

struct FullDisk {
    const char* name;
    std::string (*prepare)(std::string& folder);
};

// Every entry that reached the file is whole and in order, and the first that did not fit is
// the last that was tried: none is cut, none runs on from another, and one warning says so.
TEST(TraceOnAFullDisk, EntriesAreDroppedWholeNeverCut) {
    for (const FullDisk& disk : {FullDisk{"a tmpfs of one page", MountTinyTmpfs},
                                 FullDisk{"a file size limit of 1000 bytes", LimitFileSize}}) {
        SCOPED_TRACE(disk.name);
        TempFolder folder;
        const std::string place = (folder.Path() / "disk").string();
        ASSERT_EQ(::mkdir(place.c_str(), 0700), 0);
        const FilledTrace filled = FillInAChild(disk.prepare, place);
        if (!filled.skipped.empty()) {
            std::printf("not tried on %s: %s\n", disk.name, filled.skipped.c_str());
            continue;
        }
        const std::vector<std::string> lines = Lines(filled.text);
        ASSERT_FALSE(lines.empty());
        ASSERT_LT(lines.size(), static_cast<std::size_t>(kEntries)) << "the disk never filled";
        EXPECT_TRUE(filled.text.ends_with("\n"));
        const std::regex entry(
            R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z - /dev/pts/7 > line (\d{4}) x{16})");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(lines[i], match, entry)) << lines[i];
            EXPECT_EQ(std::stoul(match[1]), i) << "in order, none missing";
        }
        ASSERT_EQ(filled.warnings.size(), 1u);
        EXPECT_TRUE(filled.warnings[0].starts_with(
            "QV5318: the I/O trace " + place +
            "/io.trace (set by QV5318_TRACE) lost an entry, dropped whole; the driver goes on "
            "and writes the entries that fit. Make room for it ("))
            << filled.warnings[0];
    }
}

} // namespace
