// Opening the logger's output files without being led elsewhere by what another user placed:
// only regular files, nothing that can block (a FIFO, a device), no link that somebody else may
// have put where it is followed, no appending to another user's file, and files rewritten whole
// through a temporary file renamed over them.
#pragma once

#include "PathWalk.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace qvlog {

// Whether `user` may follow a link owned by `linkOwner` in a folder of `folder`'s mode and owner:
// not when the folder is one others may write (sticky or not) and the link belongs to neither
// the user nor the folder's owner, since anybody could have placed it there.
bool MayFollowLink(const struct stat& folder, uid_t linkOwner, uid_t user);

// The folder a path's last name lies in, reached one name at a time, and that last name.
struct ReachedPath {
    qv5318::FileDescriptor folder; // an O_PATH descriptor of the folder
    std::string name;
    bool exists = false; // the last name is there; `status` is then what it is (not followed)
    struct stat status {};
    std::string error; // why the path cannot be used; the rest is unset then
};
// Every link on the way is judged by MayFollowLink for the effective user; with `followLast`
// a link at the last name is followed too, so that `name` is never a link when it exists.
ReachedPath ReachPath(const std::string& path, bool followLast);

// "a FIFO", "a character device", "a folder", ...: what a file of this mode is, for messages.
const char* FileKindText(mode_t mode);

struct AppendTarget {
    qv5318::FileDescriptor fd; // read and write, appending; -1 when refused
    bool created = false;      // made by this open
    qv5318::FileDescriptor
        folder; // the folder it lies in (O_PATH) and its name there, to remove it
    std::string name;
    std::string error; // the reason, a clause: "'night.csv' is a FIFO, not a regular file; ..."
};
// Opens the regular file at `path` for appending, making it (mode 0666 less the umask) when
// missing; refuses anything else without opening it, and a file of another user. Never blocks.
AppendTarget OpenAppendTarget(const std::string& path);

// Why `path` cannot be rewritten whole ("" when it can): its folder must be reachable and
// writable, and what is there must be a regular file, or a link (which is replaced) to one, or
// nothing.
std::string ReplaceProblem(const std::string& path);

// Writes `text` as the file at `path`: a temporary file in the same folder (its name begins with
// a dot and ends in ".tmp", so that a reader looking for *.prom or *.svg never takes it), renamed
// over the path, so that a reader sees the old file or the new one and a link at the path is
// replaced, never followed. "-" is standard output. Returns why it failed, or "".
std::string WriteWholeFile(const std::string& path, const std::string& text);

} // namespace qvlog
