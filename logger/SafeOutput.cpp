/*
 * Opens a log for appending and replaces whole files without following links that another user
 * could have planted. Both ways start at ReachPath, which judges the links met on the way and
 * returns the last folder as an open descriptor with the name inside it; later calls work relative
 * to that descriptor, so a change higher up the path cannot lead them elsewhere. OpenAppendTarget
 * then opens what was seen and compares it with what it got. WriteWholeFile writes a temporary
 * file beside the target and renames it over the target. Problems are returned as message text,
 * and an empty string means success.
 */
#include "SafeOutput.h"

#include "Text.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qvlog {
namespace {

// Names longer than this are cut in a temporary file's name, which must stay within NAME_MAX.
constexpr std::size_t kLongestTemporaryStem = 180;

std::string SystemError(int error) {
    return std::strerror(error);
}

// The lookup needs a buffer of the caller's. If it fails or the user has no entry, the message
// falls back to the bare number.
std::string UserText(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(4096);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return "user " + Printable(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    }
    return "uid " + std::to_string(uid);
}

bool NamesAFolder(const std::string& path) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the last
    // part. For logs/ the last part is empty, which means a folder.
    const std::string last = path.substr(path.rfind('/') + 1);
    return last.empty() || last == "." || last == "..";
}

} // namespace

// A link is trusted by who could have put it there. If only the owner can write to the folder, its
// links are followed; otherwise the link must belong to the user or to the folder's owner. In a
// /tmp owned by root with mode 1777, links made by root or by the user pass, while those of
// another user do not.
bool MayFollowLink(const struct stat& folder, uid_t linkOwner, uid_t user) {
    const bool othersMayWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !othersMayWrite || linkOwner == user || linkOwner == folder.st_uid;
}

const char* FileKindText(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return "a regular file";
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a FIFO";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFSOCK:
        return "a socket";
    case S_IFLNK:
        return "a link";
    default:
        return "not a regular file";
    }
}

namespace {

ReachedPath Failed(std::string error) {
    ReachedPath reached;
    reached.error = std::move(error);
    return reached;
}

// Why the walk's first link that another user could have placed is not to be followed, or "".
std::string ForeignLink(const qv5318::PathWalk& walk) {
    for (const qv5318::WalkStep& step : walk.steps) {
        // The effective user counts here, since files are opened with its rights.
        if (step.link && !MayFollowLink(step.within, step.facts.st_uid, ::geteuid())) {
            return "the link " + QuotedPath(step.path) + " belongs to " +
                   UserText(step.facts.st_uid) +
                   " in a folder others may write, so anybody could have placed it there; it is "
                   "not followed. Remove the link, or name a file of your own";
        }
    }
    return "";
}

// Why the walk stopped, for a message.
std::string WalkFailure(const qv5318::PathWalk& walk, const std::string& path) {
    // The walk reports only the error number, so the place is looked at again to say what stands
    // there. If it has become a folder or vanished by now, the plain error text below is used.
    if (walk.error == ENOTDIR) {
        struct stat status {};
        if (::lstat(walk.failedAt.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
            return "cannot reach " + QuotedPath(path) + ": " + QuotedPath(walk.failedAt) + " is " +
                   FileKindText(status.st_mode) + ", not a folder";
        }
    }
    // For a loop of links the message names the path as it was given instead of the place where
    // the walk gave up.
    const std::string where = walk.error == ELOOP ? path : walk.failedAt;
    return "cannot reach " + QuotedPath(where) + ": " + SystemError(walk.error);
}

} // namespace

// With followLast a link at the end is followed to its target; without it the link itself is what
// was reached. A missing last name is no error: exists stays false and the folder is still
// returned, so that the caller can create the file there.
ReachedPath ReachPath(const std::string& path, bool followLast) {
    if (path.empty() || NamesAFolder(path)) {
        return Failed(QuotedPath(path) + " names a folder, not a file");
    }
    // The driver's walk reads links without following them into anything but O_PATH folders;
    // each link is judged here before anything at the end of the walk is opened or made.
    qv5318::PathWalk walk = qv5318::WalkPath(path, followLast);
    // This comes before the check for a failed walk, so a foreign link is reported even when the
    // path behind it leads nowhere.
    if (std::string foreign = ForeignLink(walk); !foreign.empty()) {
        return Failed(std::move(foreign));
    }
    if (!walk.Ok()) {
        return Failed(WalkFailure(walk, path));
    }
    const bool endsAtLink = !walk.steps.empty() && walk.steps.back().link;
    // A link's target can name a folder as well, for example one that ends in a slash, and is then
    // refused like such a path.
    if (walk.name.empty() || (endsAtLink && NamesAFolder(walk.steps.back().target))) {
        const std::string named =
            endsAtLink ? "the link " + QuotedPath(walk.steps.back().path) : QuotedPath(path);
        return Failed(named + " names a folder, not a file");
    }
    ReachedPath reached;
    reached.name = walk.name;
    if (!walk.missing) {
        // The status describes the entry itself, even if it is a link, because callers compare it
        // with the file they open or decide by its kind.
        if (::fstatat(walk.folder.Get(), walk.name.c_str(), &reached.status, AT_SYMLINK_NOFOLLOW) !=
            0) {
            return Failed("cannot reach " + QuotedPath(walk.Path()) + ": " + SystemError(errno));
        }
        reached.exists = true;
    }
    // The folder is moved out last, because the calls above still use the walk's descriptor and
    // path.
    reached.folder = std::move(walk.folder);
    return reached;
}

AppendTarget OpenAppendTarget(const std::string& path) {
    AppendTarget target;
    // O_NOFOLLOW makes the open fail if a link has taken the name since the look. O_NONBLOCK keeps
    // a FIFO put there meanwhile from blocking the open, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    constexpr int kFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Each try looks, then opens what it saw; a file changed in between is looked at again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ReachedPath reached = ReachPath(path, true);
        if (!reached.error.empty()) {
            target.error = reached.error;
            return target;
        }
        if (reached.exists && !S_ISREG(reached.status.st_mode)) {
            target.error =
                std::string("it is ") + FileKindText(reached.status.st_mode) +
                ", not a regular file" +
                (S_ISFIFO(reached.status.st_mode) ? " (opening it could wait for a reader forever)"
                                                  : "") +
                "; name a regular file, or write to standard output (--output -) "
                "and send that where it should go";
            return target;
        }
        if (reached.exists && reached.status.st_uid != ::geteuid()) {
            target.error = "it belongs to " + UserText(reached.status.st_uid) +
                           ", not to you, and is not appended to; log into a file of your own "
                           "(--output)";
            return target;
        }
        // O_CREAT is given only when nothing was there, together with O_EXCL, so a file that
        // appears in between is not opened by mistake. An existing file is opened without it, so
        // one that was removed is not silently made anew.
        qv5318::FileDescriptor fd(::openat(reached.folder.Get(), reached.name.c_str(),
                                           reached.exists ? kFlags : kFlags | O_CREAT | O_EXCL,
                                           0666));
        if (!fd) {
            // These errors mean that the name vanished, appeared or became a link after the look,
            // so the next try starts from a fresh one.
            if (errno == ENOENT || errno == EEXIST || errno == ELOOP) {
                continue;
            }
            target.error = SystemError(errno);
            return target;
        }
        struct stat opened {};
        if (::fstat(fd.Get(), &opened) != 0) {
            target.error = SystemError(errno);
            return target;
        }
        // Device and inode together identify a file. If they differ, another file took the name
        // after the owner and kind were checked, and those checks say nothing about it. A file
        // just made with O_EXCL needs no comparison.
        if (reached.exists &&
            (opened.st_dev != reached.status.st_dev || opened.st_ino != reached.status.st_ino)) {
            continue;
        }
        // Writes wait for room as usual; only the open had to be sure not to.
        const int flags = ::fcntl(fd.Get(), F_GETFL);
        if (flags >= 0) {
            ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
        }
        target.fd = std::move(fd);
        target.created = !reached.exists;
        // The caller gets the open folder and the name too, so it can reach the same entry again
        // without walking the path.
        target.folder = std::move(reached.folder);
        target.name = std::move(reached.name);
        return target;
    }
    target.error = "it changed each time it was opened";
    return target;
}

namespace {

struct Replaceable {
    ReachedPath reached;
    std::string problem;
};

// The last link is not followed, because a rename replaces the link and not the file it leads to.
Replaceable CheckReplaceable(const std::string& path) {
    Replaceable result;
    result.reached = ReachPath(path, false);
    ReachedPath& reached = result.reached;
    if (!reached.error.empty()) {
        result.problem = reached.error;
        return result;
    }
    if (reached.exists) {
        mode_t mode = reached.status.st_mode;
        std::string what = "it is ";
        if (S_ISLNK(mode)) {
            // The link itself is replaced; one that leads to a pipe or a device (/dev/stdout) is
            // refused, since whoever made it meant the output to go there.
            struct stat target {};
            // Flags of 0 follow the link this time. A link that leads nowhere counts as a regular
            // file and may be replaced.
            mode = ::fstatat(reached.folder.Get(), reached.name.c_str(), &target, 0) == 0
                       ? target.st_mode
                       : S_IFREG;
            what = "it is a link to ";
        }
        if (!S_ISREG(mode)) {
            result.problem = what + FileKindText(mode) +
                             ", not a regular file; name a regular file, or - for standard output";
            return result;
        }
    }
    // Making the temporary file and renaming it need write permission on the folder, not on the
    // old file. AT_EACCESS asks for the effective user instead of the real one.
    if (::faccessat(reached.folder.Get(), ".", W_OK, AT_EACCESS) != 0) {
        result.problem = "cannot write into its folder: " + SystemError(errno);
    }
    return result;
}

// A write may take only part of the text, for example into a pipe, so the loop goes on from what
// is done. A signal that interrupts it leads to another try, while a result of 0 counts as a
// failure, as the loop could otherwise run forever.
std::string WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 ? SystemError(errno) : "nothing was written";
        }
    }
    return "";
}

// The process id keeps two processes apart and the counter two calls within one: chart.svg may
// give .chart.svg.1234-1.tmp. A long name is cut at a whole UTF-8 character. The .tmp ending also
// keeps a reader of *.prom files from picking up a half-written one.
std::string TemporaryName(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = name.substr(0, WholeUtf8Prefix(name, kLongestTemporaryStem));
    return "." + stem + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
}

} // namespace

// Lets a caller learn of a problem before there is anything to write. Things may change
// afterwards, so WriteWholeFile checks again.
std::string ReplaceProblem(const std::string& path) {
    return path == "-" ? "" : CheckReplaceable(path).problem;
}

std::string WriteWholeFile(const std::string& path, const std::string& text) {
    if (path == "-") {
        return WriteAll(STDOUT_FILENO, text);
    }
    Replaceable checked = CheckReplaceable(path);
    if (!checked.problem.empty()) {
        return checked.problem;
    }
    const ReachedPath& reached = checked.reached;
    const int folder = reached.folder.Get();
    std::string temporary;
    qv5318::FileDescriptor fd;
    // A name already taken, perhaps left by an earlier process with the same id, leads to a new
    // one, since the counter grows with each try. Other errors would not go away and end the
    // attempt.
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary = TemporaryName(reached.name);
        fd = qv5318::FileDescriptor(::openat(
            folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd && errno != EEXIST) {
            return "cannot make a file in its folder: " + SystemError(errno);
        }
    }
    if (!fd) {
        return "cannot make a file in its folder: " + SystemError(EEXIST);
    }
    // A file of the user's own keeps its permissions.
    if (reached.exists && S_ISREG(reached.status.st_mode) && reached.status.st_uid == ::geteuid()) {
        ::fchmod(fd.Get(), reached.status.st_mode & 07777);
    }
    std::string problem = WriteAll(fd.Get(), text);
    // Some file systems report a failed write only at close, so its result counts. Release gives
    // up the descriptor first, so it is not closed a second time, and an earlier problem is kept
    // as the cause.
    if (::close(fd.Release()) != 0 && problem.empty()) {
        problem = SystemError(errno);
    }
    // The rename comes only after a complete write and close. Both names are in the same folder,
    // so the switch is atomic: a reader finds either the old file or the whole new one.
    if (problem.empty() &&
        ::renameat(folder, temporary.c_str(), folder, reached.name.c_str()) != 0) {
        problem = SystemError(errno);
    }
    // After a failure the temporary file is removed, and the old file stands as it was.
    if (!problem.empty()) {
        ::unlinkat(folder, temporary.c_str(), 0);
    }
    return problem;
}

} // namespace qvlog
