// Whether the folders and links on the way to a trace file may be trusted: the trace holds what
// the instrument said, so nobody but the user and root may have put a link on its way or be able
// to change a folder of it. Each folder belongs to the user or root, and no one else may write it
// unless it is sticky (as /tmp is, where nobody may replace another's entries). A link counts
// when the folder that holds it is the user's and root's alone, or when it belongs to the user,
// root or that folder's owner (the kernel's protected_symlinks rule, applied whether the kernel
// does or not).
#pragma once

#include "PathWalk.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qv5318 {

struct TraceRefusal {
    std::string fix;    // "Name a file in a folder only you or root may change"
    std::string detail; // "others may write its folder /srv/x (group-writable, mode 0775)"
};

std::optional<TraceRefusal> RefuseTracePath(const std::vector<WalkStep>& steps, uid_t user);

} // namespace qv5318
