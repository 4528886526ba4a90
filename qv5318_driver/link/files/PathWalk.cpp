/*
 * Resolves a path by hand, holding a descriptor for each folder between / and the current place.
 * WalkPath keeps two stacks: the folders entered, whose top is where the next name is looked up,
 * and the names still to walk, onto which FollowLink puts a link's target. Folders entered and
 * links followed are recorded as steps, which stay even when a later ".." leaves the folder again.
 * On success the result takes over the last folder's descriptor, and the others close when the
 * walk returns.
 */
#include "PathWalk.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace qv5318 {
namespace {

constexpr int kMaxLinks = 40; // as the kernel's own walk

// The components of `path`, in order; "." and empty ones dropped.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "/a//./b/" gives "a" and "b". A ".." is kept, since it can be resolved only after the links
    // before it have been followed.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return parts;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

struct Folder {
    FileDescriptor fd;
    std::string path;
    struct stat facts {};
};

bool OpenRoot(std::vector<Folder>& stack, PathWalk& walk) {
    Folder root{FileDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), "/", {}};
    if (!root.fd.Valid() || ::fstat(root.fd.Get(), &root.facts) != 0) {
        walk.error = errno;
        walk.failedAt = "/";
        return false;
    }
    walk.steps.push_back(WalkStep{"/", root.facts, root.facts, false, {}});
    // Emptying the stack closes the folders entered so far and ends any reference into it; an
    // absolute link target restarts the walk this way.
    stack.clear();
    stack.push_back(std::move(root));
    return true;
}

std::string ReadLink(int folder, const std::string& name, int& error) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length < 0) {
        error = errno;
        return "";
    }
    // readlinkat cuts a long target without an error, so a full buffer counts as cut rather than
    // being followed to a wrong place.
    if (static_cast<std::size_t>(length) >= target.size()) {
        error = ENAMETOOLONG;
        return "";
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// `path` from /: the working folder comes before a relative one. False, the walk's error set,
// when the working folder is not known.
bool MakeAbsolute(std::string& path, PathWalk& walk) {
    if (!path.empty() && path.front() == '/') {
        return true;
    }
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) {
        walk.error = errno;
        walk.failedAt = ".";
        return false;
    }
    // An empty path becomes the working folder itself, as the added slash yields no component.
    path = std::string(here) + "/" + path;
    return true;
}

// Puts the target of the link `name` (the `links`th met) in place of it among the names to
// walk, from / when it is absolute. False, the walk's error set, when it cannot be followed.
bool FollowLink(std::vector<Folder>& stack, std::vector<std::string>& todo, int links,
                const std::string& name, const std::string& at, const struct stat& facts,
                PathWalk& walk) {
    // The 40th link is still followed and the 41st fails, which ends a loop of links.
    if (links > kMaxLinks) {
        walk.error = ELOOP;
        walk.failedAt = at;
        return false;
    }
    const Folder& here = stack.back();
    int error = 0;
    const std::string target = ReadLink(here.fd.Get(), name, error);
    if (error != 0) {
        walk.error = error;
        walk.failedAt = at;
        return false;
    }
    // Recorded before OpenRoot below, which would empty the stack that `here` refers into.
    walk.steps.push_back(WalkStep{at, facts, here.facts, true, target});
    const std::vector<std::string> parts = Components(target);
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
    // A relative target goes on from the folder that holds the link, already on top of the stack.
    return target.empty() || target.front() != '/' || OpenRoot(stack, walk);
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        // Release leaves the other object at -1, so its destructor does not close the descriptor
        // now owned here.
        m_fd = other.Release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int FileDescriptor::Release() {
    return std::exchange(m_fd, -1);
}

std::string PathWalk::Path() const {
    return name.empty() ? folderPath : Join(folderPath, name);
}

PathWalk WalkPath(const std::string& path, bool followLast) {
    PathWalk walk;
    std::string absolute = path;
    if (!MakeAbsolute(absolute, walk)) {
        return walk;
    }
    std::vector<Folder> stack; // the folders entered, / first: ".." goes back one
    if (!OpenRoot(stack, walk)) {
        return walk;
    }
    // The names still to walk, the next one last.
    std::vector<std::string> pending = Components(absolute);
    std::vector<std::string> todo(pending.rbegin(), pending.rend());
    int links = 0;
    while (!todo.empty()) {
        std::string name = std::move(todo.back());
        todo.pop_back();
        Folder& here = stack.back();
        if (name == "..") {
            // At / a ".." stays there. Elsewhere it leaves the folder really entered: with /a a
            // link to /x/y, "/a/.." is /x, not /.
            if (stack.size() > 1) {
                stack.pop_back();
            }
            continue;
        }
        const bool last = todo.empty();
        const std::string at = Join(here.path, name);
        struct stat facts {};
        if (::fstatat(here.fd.Get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            // A missing folder on the way is an error, a missing last name is not. After a
            // followed link that leads nowhere, the missing name is the target's.
            if (last && error == ENOENT) {
                walk.name = name;
                walk.missing = true; // the caller may make it
                break;
            }
            walk.error = error;
            walk.failedAt = at;
            return walk;
        }
        if (S_ISLNK(facts.st_mode) && (!last || followLast)) {
            if (!FollowLink(stack, todo, ++links, name, at, facts, walk)) {
                return walk;
            }
            if (todo.empty()) {
                // A link to "/" or ".": the walk ends at a folder.
                break;
            }
            continue;
        }
        if (last) {
            walk.name = name;
            break;
        }
        // O_PATH with O_NOFOLLOW would open a link itself; O_DIRECTORY makes a link put here since
        // fstatat, or a plain file, fail instead.
        Folder next{FileDescriptor(::openat(here.fd.Get(), name.c_str(),
                                            O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC)),
                    at,
                    {}};
        if (!next.fd.Valid() || ::fstat(next.fd.Get(), &next.facts) != 0) {
            walk.error = errno;
            walk.failedAt = at;
            return walk;
        }
        // The facts of `here` are copied before push_back, which may move the folders and leave
        // the reference dangling.
        walk.steps.push_back(WalkStep{at, next.facts, here.facts, false, {}});
        stack.push_back(std::move(next));
    }
    Folder& end = stack.back();
    walk.folderPath = end.path;
    walk.folderFacts = end.facts;
    walk.folder = std::move(end.fd);
    return walk;
}

} // namespace qv5318
