// A path resolved one component at a time from /: each folder opened with O_PATH | O_NOFOLLOW
// and each symbolic link read with readlinkat and followed by hand, so that what the caller
// judges (the steps, with what fstat says of each descriptor) is what the walk went through, and
// the last name is opened in the very folder judged. Nothing can be swapped for a link in
// between. The caller judges: the ports.conf trust (FileTrust.h), the I/O trace (IoTrace.h).
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

namespace qv5318 {

// An open descriptor, closed with its owner.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int Get() const { return m_fd; }
    int Release();
    bool Valid() const { return m_fd >= 0; }
    explicit operator bool() const { return Valid(); }

private:
    int m_fd = -1;
};

// One folder entered or one link followed, in the order the walk met them.
struct WalkStep {
    std::string path;      // as reached, links replaced: "/home/alice/.config"
    struct stat facts {};  // of the folder, or of the link itself
    struct stat within {}; // of the folder that holds it (for / itself: its own)
    bool link = false;     // a symbolic link, followed to `target`
    std::string target;    // what the link says
};

struct PathWalk {
    std::vector<WalkStep> steps;
    FileDescriptor folder; // O_PATH descriptor of the folder that holds `name`
    struct stat folderFacts {};
    std::string folderPath; // that folder's path as reached
    std::string name;       // the last name, not opened; empty when the path names a folder
    bool missing = false;   // nothing has the last name (yet); the walk still succeeded
    int error = 0;          // errno of the step that failed (ENOENT, ENOTDIR, ELOOP, EACCES)
    std::string failedAt;   // the path of that step

    bool Ok() const { return error == 0; }
    // The last name's path as reached.
    std::string Path() const;
};

// Walks `path` (a relative one from the working folder). `followLast`: a link at the last name
// is followed too, and the walk ends at the name it leads to; otherwise the last name is left as
// it is, link or not. At most 40 links are followed (ELOOP).
PathWalk WalkPath(const std::string& path, bool followLast);

} // namespace qv5318
