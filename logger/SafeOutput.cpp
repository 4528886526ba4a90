#include "SafeOutput.h"

#include "Text.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qvlog {
namespace {

// As the kernel: more links than this on one path is a loop.
constexpr int kMostLinks = 40;
// Names longer than this are cut in a temporary file's name, which must stay within NAME_MAX.
constexpr std::size_t kLongestTemporaryStem = 180;

std::string SystemError(int error) {
    return std::strerror(error);
}

std::string UserText(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(4096);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return "user " + Printable(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    }
    return "uid " + std::to_string(uid);
}

std::vector<std::string> Names(const std::string& path) {
    std::vector<std::string> names;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        names.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return names;
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool NamesAFolder(const std::string& path) {
    const std::string last = path.substr(path.rfind('/') + 1);
    return last.empty() || last == "." || last == "..";
}

} // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int UniqueFd::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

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

// Where a walk along a path stands: the folder reached (open), its status and its name, and the
// names still to walk.
struct Walk {
    UniqueFd folder;
    struct stat folderStatus {};
    std::string walked;
    std::deque<std::string> left;
    int links = 0;
};

// Puts the target of the link `here` (open as `link`, owned by `owner`) in place of it among
// the names left, from / when it is absolute; returns why it is not followed, or "".
std::string FollowLink(Walk& walk, const UniqueFd& link, uid_t owner, const std::string& here,
                       const std::string& path, bool last) {
    if (!MayFollowLink(walk.folderStatus, owner, ::geteuid())) {
        return "the link " + QuotedPath(here) + " belongs to " + UserText(owner) +
               " in a folder others may write, so anybody could have placed it there; it is not "
               "followed. Remove the link, or name a file of your own";
    }
    if (++walk.links > kMostLinks) {
        return "cannot reach " + QuotedPath(path) + ": " + SystemError(ELOOP);
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link.Get(), "", target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return "cannot read the link " + QuotedPath(here) + ": " + SystemError(errno);
    }
    target.resize(static_cast<std::size_t>(length));
    if (last && NamesAFolder(target)) {
        return "the link " + QuotedPath(here) + " names a folder, not a file";
    }
    const std::vector<std::string> names = Names(target);
    walk.left.insert(walk.left.begin(), names.begin(), names.end());
    if (target.front() == '/') {
        walk.walked = "/";
        walk.folder = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!walk.folder || ::fstat(walk.folder.Get(), &walk.folderStatus) != 0) {
            return "cannot reach /: " + SystemError(errno);
        }
    }
    return "";
}

// The walk's end: the folder and the name of the last component, and its status if it exists.
ReachedPath Reached(Walk& walk, std::string name, const struct stat* status) {
    ReachedPath reached;
    reached.folder = std::move(walk.folder);
    reached.name = std::move(name);
    if (status != nullptr) {
        reached.exists = true;
        reached.status = *status;
    }
    return reached;
}

ReachedPath Failed(std::string error) {
    ReachedPath reached;
    reached.error = std::move(error);
    return reached;
}

} // namespace

ReachedPath ReachPath(const std::string& path, bool followLast) {
    if (path.empty() || NamesAFolder(path)) {
        return Failed(QuotedPath(path) + " names a folder, not a file");
    }
    Walk walk;
    for (std::string& name : Names(path)) {
        walk.left.push_back(std::move(name));
    }
    walk.walked = path.front() == '/' ? "/" : "";
    walk.folder =
        UniqueFd(::open(walk.walked.empty() ? "." : "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!walk.folder || ::fstat(walk.folder.Get(), &walk.folderStatus) != 0) {
        return Failed("cannot reach its folder: " + SystemError(errno));
    }
    while (!walk.left.empty()) {
        std::string name = std::move(walk.left.front());
        walk.left.pop_front();
        if (name.empty() || name == ".") {
            continue;
        }
        const bool last = walk.left.empty();
        const std::string here = Joined(walk.walked, name);
        UniqueFd next(::openat(walk.folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            if (errno == ENOENT && last) {
                return Reached(walk, std::move(name), nullptr);
            }
            return Failed("cannot reach " + QuotedPath(here) + ": " + SystemError(errno));
        }
        struct stat status {};
        if (::fstat(next.Get(), &status) != 0) {
            return Failed("cannot reach " + QuotedPath(here) + ": " + SystemError(errno));
        }
        if (S_ISLNK(status.st_mode) && (!last || followLast)) {
            if (std::string problem = FollowLink(walk, next, status.st_uid, here, path, last);
                !problem.empty()) {
                return Failed(std::move(problem));
            }
            continue;
        }
        if (last) {
            return Reached(walk, std::move(name), &status);
        }
        if (!S_ISDIR(status.st_mode)) {
            return Failed("cannot reach " + QuotedPath(path) + ": " + QuotedPath(here) + " is " +
                          FileKindText(status.st_mode) + ", not a folder");
        }
        walk.folder = std::move(next);
        walk.folderStatus = status;
        walk.walked = here;
    }
    return Failed(QuotedPath(path) + " names a folder, not a file");
}

AppendTarget OpenAppendTarget(const std::string& path) {
    AppendTarget target;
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
        UniqueFd fd(::openat(reached.folder.Get(), reached.name.c_str(),
                             reached.exists ? kFlags : kFlags | O_CREAT | O_EXCL, 0666));
        if (!fd) {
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
    if (::faccessat(reached.folder.Get(), ".", W_OK, AT_EACCESS) != 0) {
        result.problem = "cannot write into its folder: " + SystemError(errno);
    }
    return result;
}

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

std::string TemporaryName(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = name.substr(0, WholeUtf8Prefix(name, kLongestTemporaryStem));
    return "." + stem + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
}

} // namespace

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
    UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary = TemporaryName(reached.name);
        fd = UniqueFd(::openat(folder, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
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
    if (::close(fd.Release()) != 0 && problem.empty()) {
        problem = SystemError(errno);
    }
    if (problem.empty() &&
        ::renameat(folder, temporary.c_str(), folder, reached.name.c_str()) != 0) {
        problem = SystemError(errno);
    }
    if (!problem.empty()) {
        ::unlinkat(folder, temporary.c_str(), 0);
    }
    return problem;
}

} // namespace qvlog
