// Whether a file the driver reads is the word of its user, or for the system's file of the
// administrator, alone. As OpenSSH judges its own files: the file and every folder above it, up to
// /, belong to the user or root (the system file and its folders to root alone), and nobody else
// may write them (no group or other write bit). A folder that others may write is refused even
// when it is root's and sticky (/tmp): OpenSSH refuses it too, since anyone may have put the file
// there. A link is judged at both ends: the folders above the name and above the file it leads to.
#pragma once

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
    PathFactsSource facts = StatFacts; // tests hand in other owners and modes
    // The highest folder looked at: the folders above it are taken as trusted. "/" but in tests,
    // whose files lie in a private folder under /tmp.
    std::string top = "/";
};

// This process's rules: its effective user, root, stat and every folder up to /.
TrustRules ProcessTrustRules();

enum class Owners {
    UserOrAdministrator, // the user's own files
    AdministratorOnly,   // the system's file
};

// Empty when `path` (which exists) may be trusted; otherwise why not and what to do, the file
// named as `shownPath` gives it. In the order the user needs it: what happened, the fix, the
// detail: "Not reading ~/x/ports.conf: others may write it. Run chmod go-w ~/x/ports.conf
// (mode 0666)."
std::string DistrustReason(const std::string& path, Owners owners, const TrustRules& rules,
                           const std::function<std::string(const std::string&)>& shownPath);

} // namespace qv5318
