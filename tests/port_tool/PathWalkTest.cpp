// The path walked one component at a time: links followed by hand wherever they are, each folder
// and link met on the way reported with what was opened; and the judgements made on those steps
// (the trace's folders and links, a ports.conf that cannot be read beside a variable).
#include "PathWalk.h"

#include "PortAliases.h"
#include "TempFolder.h"
#include "TracePath.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace qv5318;
using test_files::TempFolder;
namespace fs = std::filesystem;

// The steps' paths below the test's folder, links marked "->".
std::vector<std::string> Below(const PathWalk& walk, const fs::path& top) {
    // Folders above the test's own, such as / and /tmp, depend on the machine and are left out.
    // The slash added to the prefix also leaves out the test's folder itself, so a path directly
    // in it starts with no step at all.
    std::vector<std::string> shown;
    for (const WalkStep& step : walk.steps) {
        if (step.path.starts_with(top.string() + "/")) {
            shown.push_back(step.path.substr(top.string().size() + 1) + (step.link ? " ->" : ""));
        }
    }
    return shown;
}

// The tree has one real file, real/sub/file, and a link of each sort: an absolute target, a
// relative one, one that climbs with "..", and one that points to itself.
class Walks : public testing::Test {
public:
    Walks() {
        folder.Write("real/sub/file", "x\n");
        fs::create_symlink(folder.Path() / "real", folder.Path() / "absolute");
        fs::create_symlink("real/sub", folder.Path() / "relative");
        fs::create_symlink("../real/sub/file", folder.Path() / "real/up");
        // A link's target need not exist when it is made, so this one can name itself; following
        // it leads back to it without end.
        fs::create_symlink("loop", folder.Path() / "loop");
    }
    std::string At(const std::string& relative) const {
        return (folder.Path() / relative).string();
    }

    TempFolder folder;
};

TEST_F(Walks, FollowEveryLinkOnTheWayAndReportWhatWasOpened) {
    struct Case {
        const char* path;
        bool followLast;
        const char* ends; // the last name's path below the folder
        std::vector<std::string> steps;
    };
    // In "real/up" the target ../real/sub/file counts from the link's own folder: ".." leads back
    // to the top, then real and real/sub are entered again, which is why real is listed twice. Not
    // followed, the same link is the last name and gives no step of its own. The "sub/../sub" case
    // likewise lists real/sub twice, while "." and a doubled slash add nothing.
    for (const Case& c : {
             Case{"real/sub/file", true, "real/sub/file", {"real", "real/sub"}},
             Case{"absolute/sub/file", true, "real/sub/file", {"absolute ->", "real", "real/sub"}},
             Case{"relative/file", true, "real/sub/file", {"relative ->", "real", "real/sub"}},
             Case{"real/up", true, "real/sub/file", {"real", "real/up ->", "real", "real/sub"}},
             Case{"real/up", false, "real/up", {"real"}},
             Case{"real/./sub/../sub//file",
                  true,
                  "real/sub/file",
                  {"real", "real/sub", "real/sub"}},
             Case{"real/sub/new", true, "real/sub/new", {"real", "real/sub"}},
         }) {
        const PathWalk walk = WalkPath(At(c.path), c.followLast);
        ASSERT_TRUE(walk.Ok()) << c.path << ": " << walk.error;
        EXPECT_EQ(walk.Path(), At(c.ends)) << c.path;
        EXPECT_EQ(Below(walk, folder.Path()), c.steps) << c.path;
        // A last name that does not exist is no failure: the walk is Ok and sets missing, so a
        // file can still be created there. Of these paths only the one ending in "new" is such a
        // name.
        EXPECT_EQ(walk.missing, std::string(c.path).ends_with("new")) << c.path;
        // The folder descriptor is the folder the walk ended in.
        struct stat there {};
        struct stat named {};
        ASSERT_EQ(::fstat(walk.folder.Get(), &there), 0);
        ASSERT_EQ(::stat(walk.folderPath.c_str(), &named), 0);
        EXPECT_EQ(there.st_ino, named.st_ino) << c.path;
    }
}

// Unlike a missing last name, a missing folder on the way ends the walk with an errno value, and
// failedAt holds the component that stopped it. For real/sub/file/more that is the file, which
// cannot be entered, and not "more".
TEST_F(Walks, FailWhereAFolderIsMissingOrALinkLoops) {
    struct Case {
        const char* path;
        int error;
        const char* at;
    };
    for (const Case& c :
         {Case{"gone/file", ENOENT, "gone"}, Case{"real/sub/file/more", ENOTDIR, "real/sub/file"},
          Case{"loop/file", ELOOP, "loop"}}) {
        const PathWalk walk = WalkPath(At(c.path), true);
        EXPECT_EQ(walk.error, c.error) << c.path;
        EXPECT_EQ(walk.failedAt, At(c.at)) << c.path;
    }
}

// Steps made by hand: who owns each and who may write it.
WalkStep Folder(const std::string& path, uid_t owner, mode_t mode) {
    // Only the path, the owner and the mode are filled in, so the judgement can be tested with
    // owners and folders that do not exist on the machine.
    WalkStep step;
    step.path = path;
    step.facts.st_uid = owner;
    step.facts.st_mode = S_IFDIR | mode;
    return step;
}

// The facts of the folder that holds the link go into within, because that folder's owner and mode
// decide who could have put the link there.
WalkStep Link(const std::string& path, uid_t owner, const WalkStep& within) {
    WalkStep step;
    step.path = path;
    step.link = true;
    step.facts.st_uid = owner;
    // Linux reports mode 0777 for its links, so this mode must not be read as "anyone may write".
    step.facts.st_mode = S_IFLNK | 0777;
    step.within = within.facts;
    return step;
}

// The expected texts below spell the second number out, so the two must change together.
constexpr uid_t kUser = 2000000043;
constexpr uid_t kOther = 2000000042;

TEST(TracePaths, RefuseWhatSomebodyElseCouldHavePlacedOrChanged) {
    const WalkStep root = Folder("/", 0, 0755);
    const WalkStep tmp = Folder("/tmp", 0, 01777);
    const WalkStep home = Folder("/home/u", kUser, 0750);
    struct Case {
        const char* name;
        std::vector<WalkStep> steps;
        const char* detail; // empty: accepted
    };
    // The same foreign link is refused in /tmp, where others may write, and accepted in the user's
    // own folder with mode 0750. A folder that others may write passes when it is root's and
    // sticky (01777); the group-writable 0775 without the sticky bit does not.
    for (const Case& c : std::vector<Case>{
             {"the user's own folder", {root, Folder("/home", 0, 0755), home}, ""},
             {"a linked /home of root's",
              {root, Link("/home", 0, root), Folder("/srv", 0, 0755)},
              ""},
             {"a shared sticky folder", {root, tmp}, ""},
             {"the user's own link in a shared folder",
              {root, tmp, Link("/tmp/logs", kUser, tmp), home},
              ""},
             {"another user's link in a shared folder",
              {root, tmp, Link("/tmp/logs", kOther, tmp), home},
              "its way passes the link /tmp/logs of uid 2000000042, in a folder others may "
              "write"},
             {"another user's link in the user's own folder",
              {root, home, Link("/home/u/logs", kOther, home), home},
              ""},
             {"another user's folder",
              {root, tmp, Folder("/tmp/theirs", kOther, 0755)},
              "its folder /tmp/theirs belongs to uid 2000000042"},
             {"a folder its group may write",
              {root, Folder("/srv/lab", 0, 0775)},
              "others may write its folder /srv/lab (group-writable, mode 0775)"},
         }) {
        const std::optional<TraceRefusal> refusal = RefuseTracePath(c.steps, kUser);
        EXPECT_EQ(refusal ? refusal->detail : "", c.detail) << c.name;
    }
}

// A ports.conf that cannot be read passes for the port its variable names, and for no other;
// one that others may change still stops every port.
TEST(UnreadablePortsFile, TheVariableStillNamesItsPort) {
    // The lookup answers for one name only, so port 1 has a variable and port 2 has none.
    AliasSources sources = SourcesFrom([](const std::string& name) -> std::optional<std::string> {
        if (name == "QV5318_ASRL1") {
            return "/dev/ttyUSB0";
        }
        return std::nullopt;
    });
    // The files' state is set by hand and nothing is read from disk, so the outcome does not
    // depend on who runs the test; root, for one, is not stopped by a file's permissions.
    AliasFiles files;
    files.user.path = "/home/u/.config/qv5318/ports.conf";
    files.user.problem = "Cannot read /home/u/.config/qv5318/ports.conf: Permission denied.";
    files.user.unreadable = true;
    files.problem = files.user.problem;

    const PortLookup named = ResolveAlias(1, sources, files);
    EXPECT_EQ(named.status, VI_SUCCESS) << named.detail;
    EXPECT_EQ(named.port.device, "/dev/ttyUSB0");
    // The open succeeds but the file's problem is not lost: it comes first in the note, followed
    // by what named the port instead.
    EXPECT_EQ(named.note, files.problem + " QV5318_ASRL1 names the port.");
    // The unread file might have named port 2, so the lookup fails with the file's problem and
    // does not fall back to the default device.
    const PortLookup other = ResolveAlias(2, sources, files);
    EXPECT_EQ(other.status, VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(other.detail, files.problem);

    // Everything else stays as it was, the variable included; this flag alone separates a file
    // that is passed over from one that stops the open.
    files.user.unreadable = false; // refused, or a bad line
    EXPECT_EQ(ResolveAlias(1, sources, files).status, VI_ERROR_INV_RSRC_NAME);
}

} // namespace
