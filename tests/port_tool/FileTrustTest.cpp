// Which ports.conf the driver trusts: the file and every folder above it belong to the reader or
// root (the system file to root alone) and nobody else may write them. The owners come from
// injected facts (the modes from the real files), so every case runs the same as root and as an
// ordinary user.
#include "FileTrust.h"

#include "PortAliases.h"
#include "TempFolder.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace qv5318;
using test_files::TempFolder;
namespace fs = std::filesystem;

// Accounts nobody has, so that messages name them by number.
constexpr uid_t kReader = 2000000043;
constexpr uid_t kAdministrator = 2000000044;
constexpr uid_t kStranger = 2000000042;

class Trust : public testing::Test {
public:
    Trust() {
        folder.Write("home/.config/qv5318/ports.conf", "ASRL1 = /dev/user\n");
        folder.Write("etc/qv5318/ports.conf", "ASRL2 = /dev/system\n");
    }

    std::string Path(const std::string& relative) const {
        return (folder.Path() / relative).string();
    }
    // The reader owns the home folder and everything in it, the administrator the rest of the
    // test's folder; `owners` names another owner for a path of its own.
    PathFacts Facts(const std::string& path) const {
        PathFacts facts = StatFacts(path);
        const fs::path home = Path("home");
        const fs::path at = fs::path(path).lexically_normal();
        const bool inHome = at == home || at.string().starts_with(home.string() + "/");
        facts.owner = inHome ? kReader : kAdministrator;
        if (const auto found = owners.find(at.string()); found != owners.end()) {
            facts.owner = found->second;
        }
        return facts;
    }
    AliasSources Sources() {
        AliasSources sources = SourcesFrom(
            [this](const std::string& name) -> std::optional<std::string> {
                if (name == "HOME") {
                    return Path("home");
                }
                return std::nullopt;
            },
            Path("etc/qv5318/ports.conf"));
        sources.trust.user = kReader;
        sources.trust.administrator = kAdministrator;
        sources.trust.facts = [this](const std::string& path) { return Facts(path); };
        sources.trust.top = top.empty() ? folder.Path().string() : top;
        return sources;
    }

    TempFolder folder;
    std::map<std::string, uid_t> owners;
    std::string top;
};

struct TrustCase {
    const char* name;
    std::function<void(Trust&)> setUp;
    bool system; // the system's file, else the user's
    // The problem, with {T} for the test's folder; empty: trusted.
    const char* problem;
};

void PrintTo(const TrustCase& c, std::ostream* os) {
    *os << c.name;
}

void Chmod(const Trust& fixture, const std::string& relative, mode_t mode) {
    ASSERT_EQ(::chmod(fixture.Path(relative).c_str(), mode), 0) << relative;
}

class TrustCases : public Trust, public testing::WithParamInterface<TrustCase> {};

TEST_P(TrustCases, RefuseWhatOthersMayChangeNamingTheFixFirst) {
    const TrustCase& c = GetParam();
    c.setUp(*this);
    const AliasFiles files = LoadAliasFiles(Sources());
    const PortsFile& file = c.system ? files.system : files.user;
    std::string expected = c.problem;
    for (std::size_t at; (at = expected.find("{T}")) != std::string::npos;) {
        expected.replace(at, 3, folder.Path().string());
    }
    EXPECT_EQ(file.problem, expected);
    if (expected.empty()) {
        EXPECT_EQ(file.trust, PortsFile::Trust::Trusted);
        EXPECT_EQ(file.ports.size(), 1u) << "read";
    } else {
        EXPECT_EQ(file.trust, PortsFile::Trust::Refused);
        EXPECT_TRUE(file.ports.empty()) << "none of it is used";
        EXPECT_EQ(files.problem, file.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrustCases,
    testing::Values(
        TrustCase{"the reader's own file", [](Trust&) {}, false, ""},
        TrustCase{"root's file in the reader's folder",
                  [](Trust& fixture) {
                      fixture.owners[fixture.Path("home/.config/qv5318/ports.conf")] =
                          kAdministrator;
                  },
                  false, ""},
        TrustCase{"root's system file", [](Trust&) {}, true, ""},
        TrustCase{"a file its group may write",
                  [](Trust& fixture) { Chmod(fixture, "home/.config/qv5318/ports.conf", 0664); },
                  false,
                  "Not reading ~/.config/qv5318/ports.conf: others may write it. Run chmod go-w "
                  "~/.config/qv5318/ports.conf (group-writable, mode 0664)."},
        TrustCase{"a file everyone may write",
                  [](Trust& fixture) { Chmod(fixture, "home/.config/qv5318/ports.conf", 0646); },
                  false,
                  "Not reading ~/.config/qv5318/ports.conf: others may write it. Run chmod go-w "
                  "~/.config/qv5318/ports.conf (world-writable, mode 0646)."},
        TrustCase{"a system file everyone may write",
                  [](Trust& fixture) { Chmod(fixture, "etc/qv5318/ports.conf", 0666); }, true,
                  "Not reading {T}/etc/qv5318/ports.conf: others may write it. Run chmod go-w "
                  "{T}/etc/qv5318/ports.conf (world-writable, mode 0666)."},
        TrustCase{"a folder everyone may write",
                  [](Trust& fixture) { Chmod(fixture, "home/.config", 0777); }, false,
                  "Not reading ~/.config/qv5318/ports.conf: others may write its folder ~/.config. "
                  "Run chmod go-w ~/.config (world-writable, mode 0777)."},
        TrustCase{"a system folder its group may write",
                  [](Trust& fixture) { Chmod(fixture, "etc", 0775); }, true,
                  "Not reading {T}/etc/qv5318/ports.conf: others may write its folder {T}/etc. Run "
                  "chmod go-w {T}/etc (group-writable, mode 0775)."},
        TrustCase{"root's sticky shared folder, as /tmp",
                  [](Trust& fixture) {
                      fixture.owners[fixture.Path("home")] = kAdministrator;
                      Chmod(fixture, "home", 01777);
                  },
                  false,
                  "Not reading ~/.config/qv5318/ports.conf: anyone may put files in its folder "
                  "{T}/home (world-writable, mode 1777). Move it to a folder of your own."},
        TrustCase{"another user's file",
                  [](Trust& fixture) {
                      fixture.owners[fixture.Path("home/.config/qv5318/ports.conf")] = kStranger;
                  },
                  false,
                  "Not reading ~/.config/qv5318/ports.conf: it belongs to uid 2000000042, not you "
                  "or root. Replace it with a file of your own."},
        TrustCase{"another user's folder",
                  [](Trust& fixture) { fixture.owners[fixture.Path("home/.config")] = kStranger; },
                  false,
                  "Not reading ~/.config/qv5318/ports.conf: its folder ~/.config belongs to uid "
                  "2000000042, not you or root. Move it to a folder of your own."},
        TrustCase{
            "a system file the reader owns",
            [](Trust& fixture) { fixture.owners[fixture.Path("etc/qv5318/ports.conf")] = kReader; },
            true,
            "Not reading {T}/etc/qv5318/ports.conf: it belongs to uid 2000000043, not root. "
            "As root, run chown root {T}/etc/qv5318/ports.conf."},
        TrustCase{"a system folder another user owns",
                  [](Trust& fixture) { fixture.owners[fixture.Path("etc/qv5318")] = kStranger; },
                  true,
                  "Not reading {T}/etc/qv5318/ports.conf: its folder {T}/etc/qv5318 belongs to uid "
                  "2000000042, not root. As root, run chown root {T}/etc/qv5318."},
        TrustCase{"a link to a file in a folder everyone may write",
                  [](Trust& fixture) {
                      fixture.folder.Write("shared/ports.conf", "ASRL1 = /dev/shared\n");
                      Chmod(fixture, "shared", 0777);
                      fs::remove(fixture.Path("home/.config/qv5318/ports.conf"));
                      fs::create_symlink(fixture.Path("shared/ports.conf"),
                                         fixture.Path("home/.config/qv5318/ports.conf"));
                  },
                  false,
                  "Not reading ~/.config/qv5318/ports.conf: others may write its folder "
                  "{T}/shared. Run chmod go-w {T}/shared (world-writable, mode 0777)."},
        TrustCase{"a link in a folder everyone may write, to a good file",
                  [](Trust& fixture) {
                      fixture.folder.Write("mine/ports.conf", "ASRL1 = /dev/mine\n");
                      fs::remove(fixture.Path("home/.config/qv5318/ports.conf"));
                      fs::create_symlink(fixture.Path("mine/ports.conf"),
                                         fixture.Path("home/.config/qv5318/ports.conf"));
                      Chmod(fixture, "home/.config/qv5318", 0777);
                  },
                  false,
                  "Not reading ~/.config/qv5318/ports.conf: others may write its folder "
                  "~/.config/qv5318. Run chmod go-w ~/.config/qv5318 (world-writable, mode "
                  "0777)."},
        TrustCase{"a link to a good file from good folders",
                  [](Trust& fixture) {
                      fixture.folder.Write("mine/ports.conf", "ASRL1 = /dev/mine\n");
                      fs::remove(fixture.Path("home/.config/qv5318/ports.conf"));
                      fs::create_symlink(fixture.Path("mine/ports.conf"),
                                         fixture.Path("home/.config/qv5318/ports.conf"));
                  },
                  false, ""},
        TrustCase{"a folder everyone may write, above where the rules stop",
                  [](Trust& fixture) {
                      Chmod(fixture, "", 0777);
                      fixture.top = fixture.Path("home");
                  },
                  false, ""},
        TrustCase{"the same folder where the rules look",
                  [](Trust& fixture) { Chmod(fixture, "", 0777); }, false,
                  "Not reading ~/.config/qv5318/ports.conf: others may write its folder {T}. Run "
                  "chmod go-w {T} (world-writable, mode 0777)."}));

// A refused file fails every open, as a bad line does, and its message leads with the fix.
TEST_F(Trust, ARefusedFileFailsEveryOpen) {
    // Its trace line too is not believed: the trace would go where someone else chose.
    folder.Write("etc/qv5318/ports.conf", "ASRL2 = /dev/system\ntrace = /tmp/theirs\n");
    Chmod(*this, "etc/qv5318/ports.conf", 0666);
    for (const int port : {1, 2, 3}) {
        const OpenSettings settings = LookUpOpenSettings(port, Sources());
        EXPECT_EQ(settings.lookup.status, VI_ERROR_INV_RSRC_NAME) << port;
        EXPECT_TRUE(settings.lookup.detail.starts_with("Not reading " +
                                                       Path("etc/qv5318/ports.conf") +
                                                       ": others may write it. Run chmod go-w "))
            << settings.lookup.detail;
        EXPECT_FALSE(settings.trace);
    }
}

// A file not there is read as empty, however untrusted its folder: there is nothing to believe.
TEST_F(Trust, AMissingFileInAnUntrustedFolderIsEmpty) {
    fs::remove(Path("home/.config/qv5318/ports.conf"));
    Chmod(*this, "home/.config/qv5318", 0777);
    const AliasFiles files = LoadAliasFiles(Sources());
    EXPECT_EQ(files.user.trust, PortsFile::Trust::Missing);
    EXPECT_EQ(files.problem, "");
    EXPECT_EQ(LookUpOpenSettings(2, Sources()).lookup.port.device, "/dev/system");
}

// Paths in the messages come from the environment: their control bytes are escaped.
TEST_F(Trust, AHostilePathIsEscapedInTheMessage) {
    const std::string hostile = "evil\x1b]0;owned\x07";
    folder.Write(hostile + "/ports.conf", "ASRL1 = /dev/x\n");
    Chmod(*this, hostile + "/ports.conf", 0666);
    const PortsFile file = ReadPortsFile(Path(hostile + "/ports.conf"), "",
                                         Owners::UserOrAdministrator, Sources().trust);
    EXPECT_EQ(file.problem.find('\x1b'), std::string::npos) << file.problem;
    EXPECT_NE(file.problem.find("evil\\x1B]0;owned\\x07/ports.conf"), std::string::npos)
        << file.problem;
}

// A link flipped between a trusted file and one in a folder everyone may write, while the
// driver reads: each read is the trusted file or a refusal, never the other file.
TEST_F(Trust, ALinkFlippedWhileReadingNeverPassesTheFileItWouldRefuse) {
    const std::string good = folder.Write("home/good.conf", "ASRL1 = /dev/good\n");
    const std::string evil = folder.Write("shared/evil.conf", "ASRL1 = /dev/evil\n");
    ASSERT_EQ(::chmod(Path("shared").c_str(), 0777), 0);
    const std::string user = Path("home/.config/qv5318/ports.conf");
    const std::string next = Path("home/.config/qv5318/next");
    fs::remove(user);
    fs::create_symlink(good, user);
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        for (bool toEvil = true; !stop; toEvil = !toEvil) {
            fs::remove(next);
            fs::create_symlink(toEvil ? evil : good, next);
            fs::rename(next, user); // atomic: the name always leads somewhere
        }
    });
    const AliasSources sources = Sources();
    int trusted = 0;
    for (int read = 0; read < 400; ++read) {
        const PortsFile file = LoadAliasFiles(sources).user;
        if (file.trust == PortsFile::Trust::Trusted) {
            ASSERT_EQ(file.ports.size(), 1u);
            EXPECT_EQ(file.ports.front().value.device, "/dev/good");
            ++trusted;
        } else {
            EXPECT_EQ(file.trust, PortsFile::Trust::Refused) << file.problem;
            EXPECT_NE(file.problem.find("shared"), std::string::npos) << file.problem;
        }
    }
    stop = true;
    flipper.join();
    RecordProperty("trusted", trusted);
}

} // namespace
