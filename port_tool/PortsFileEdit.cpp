#include "PortsFileEdit.h"

#include "DetailText.h"
#include "NumberText.h"
#include "PortAliases.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv5318_ports {
namespace fs = std::filesystem;
namespace {

std::optional<int> LinePort(std::string_view line) {
    const std::string_view body = qv5318::TrimBlanks(line.substr(0, qv5318::CommentStart(line)));
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return qv5318::ParseAliasName(qv5318::TrimBlanks(body.substr(0, equals)));
}

std::string Failure(const std::string& what, const std::string& path) {
    const int error = errno;
    return what + " " + qv5318::Printable(path, 128) + ": " + std::strerror(error);
}

// The file a replacement lands on: the target of a symbolic link, else the path itself.
fs::path ReplacedPath(const std::string& requested, std::string& failure) {
    std::error_code error;
    fs::path path = requested;
    if (fs::is_symlink(path, error)) {
        path = fs::weakly_canonical(path, error);
        if (error) {
            failure = "Cannot follow the link " + qv5318::Printable(requested, 128) + ": " +
                      error.message();
        }
    }
    return path;
}

// Makes the missing folders of `folder` with mode 0700, as the XDG rules ask, whatever the umask:
// a folder others may write would make the driver refuse the file in it.
std::string MakeFolders(const fs::path& folder) {
    fs::path made;
    for (const fs::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            return Failure("Cannot make the folder", made.string());
        }
    }
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return "Cannot make the folder " + qv5318::Printable(folder.string(), 128) + ": " +
               std::strerror(ENOTDIR);
    }
    return "";
}

} // namespace

std::string SetAliasLine(std::string_view text, int number, const std::string& value) {
    const std::string entry = "ASRL" + std::to_string(number) + " = " + value;
    std::string result;
    if (text.starts_with(qv5318::kByteOrderMark)) {
        // It stays in front; the first line starts after it, as the driver reads the file.
        result = qv5318::kByteOrderMark;
        text.remove_prefix(qv5318::kByteOrderMark.size());
    }
    bool placed = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (LinePort(line) != number) {
            result.append(line);
            result += '\n';
            continue;
        }
        if (placed) {
            continue;
        }
        placed = true;
        result += entry;
        const std::size_t comment = qv5318::CommentStart(line);
        if (comment != std::string_view::npos) {
            result += "  ";
            result.append(line.substr(comment));
            if (!result.empty() && result.back() == '\r') {
                result.pop_back();
            }
        }
        result += '\n';
    }
    if (!placed) {
        result += entry + '\n';
    }
    return result;
}

std::string ReplaceFile(const std::string& requested, const std::string& text) {
    std::string failure;
    const fs::path path = ReplacedPath(requested, failure);
    if (!failure.empty()) {
        return failure;
    }
    if (std::string made = MakeFolders(path.parent_path()); !made.empty()) {
        return made;
    }
    mode_t mode = 0644;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    }
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return Failure("Cannot write a new file beside", path.string());
    }
    std::string_view unwritten = text;
    bool ok = ::fchmod(fd, mode) == 0;
    while (ok && !unwritten.empty()) {
        const ssize_t written = ::write(fd, unwritten.data(), unwritten.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        ok = written > 0;
        if (ok) {
            unwritten.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    ok = ok && ::fsync(fd) == 0;
    const std::string reason = ok ? "" : Failure("Cannot write", temporary);
    ::close(fd);
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string renameReason = Failure("Cannot rename the new file onto", path.string());
        ::unlink(temporary.c_str());
        return renameReason;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return reason;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return "";
}

EditLock::EditLock(const std::string& path) {
    const fs::path folder = ReplacedPath(path, m_failure).parent_path();
    if (!m_failure.empty()) {
        return;
    }
    m_failure = MakeFolders(folder);
    if (!m_failure.empty()) {
        return;
    }
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        m_failure = qv5318_ports::Failure("Cannot open the folder", folder.string());
        return;
    }
    int locked = 0;
    while ((locked = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        m_failure = qv5318_ports::Failure("Cannot lock the folder", folder.string());
        ::close(m_fd);
        m_fd = -1;
    }
}

EditLock::~EditLock() {
    if (m_fd >= 0) {
        ::close(m_fd); // releases the lock
    }
}

} // namespace qv5318_ports
