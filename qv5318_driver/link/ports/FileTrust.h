// Whether a file the driver reads is the word of its user, or for the system's file of the
// administrator, alone. As OpenSSH judges its own files: the file and every folder above it, up to
// /, belong to the user or root (the system file and its folders to root alone), and nobody else
// may write them (no group or other write bit). A folder that others may write is refused even
// when it is root's and sticky (/tmp): OpenSSH refuses it too, since anyone may have put the file
// there. A link is judged at both ends: the folders above the name and above the file it leads to.
// The path is walked one component at a time (PathWalk.h) and the file opened at the end of that
// walk, its owner and mode taken from the open descriptor: what was judged is what is read.
#pragma once

#include "PathWalk.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace qv5318 {

// What stat says of a path: its owner and its type and permission bits; `error` is the errno
// when it cannot be examined (ENOENT: it is not there).
struct PathFacts {
    uid_t owner = 0;
    mode_t mode = 0;
    int error = 0;
};

using PathFactsSource = std::function<PathFacts(const std::string& path)>;

// stat(2), following links.
PathFacts StatFacts(const std::string& path);

struct TrustRules {
    uid_t user = 0;          // who reads: the process's effective user
    uid_t administrator = 0; // root; the only owner of the system file. Tests name their own user
    // Empty: what fstat says of each folder and file the walk opened. Tests hand in other owners
    // and modes, asked by the path as the walk reached it.
    PathFactsSource facts;
    // The highest folder looked at: the folders above it are taken as trusted. "/" but in tests,
    // whose files lie in a private folder under /tmp.
    std::string top = "/";
};

// This process's rules: its effective user, root, fstat of what the walk opened, and every
// folder up to /.
TrustRules ProcessTrustRules();

enum class Owners {
    UserOrAdministrator, // the user's own files
    AdministratorOnly,   // the system's file
};

using ShownPathText = std::function<std::string(const std::string&)>;

// A file opened for reading where it may be trusted. When it may not, `problem` says why and what
// to do, the file named as `shownPath` gives it, in the order the user needs it: what happened,
// the fix, the detail: "Not reading ~/x/ports.conf: others may write it. Run chmod go-w
// ~/x/ports.conf (world-writable, mode 0666)."
struct TrustedFile {
    enum class Result {
        Opened,     // `fd` is open for reading
        Missing,    // nothing there (a folder on the way missing too)
        Refused,    // others may change it: `problem` says why and what to do
        Unreadable, // it cannot be examined or read: `error` is the errno
    };
    Result result = Result::Missing;
    FileDescriptor fd;
    std::string problem;
    int error = 0;
    // Missing: why a file made there would be refused (a folder on the way others may change);
    // empty when it would not be.
    std::string folderProblem;
};

TrustedFile OpenTrustedFile(const std::string& path, Owners owners, const TrustRules& rules,
                            const ShownPathText& shownPath);

} // namespace qv5318
