// Setting one alias in a ports.conf: the ASRLn line is replaced where it stands (its comment
// kept) or added at the end; every other line stays as it was. The file is replaced atomically.
#pragma once

#include <string>
#include <string_view>

namespace qv5318_ports {

// The text with "ASRLn = value" in place of ASRLn's line (later repeats of it dropped), or added.
std::string SetAliasLine(std::string_view text, int number, const std::string& value);

// Writes a new file beside `path` and renames it into place, keeping the old file's permissions
// (0644 for a new one) and making the folder when missing. A symbolic link is followed, so the
// file it points at is the one replaced. Returns the reason when it fails; the old file is then
// untouched.
std::string ReplaceFile(const std::string& path, const std::string& text);

// Holds an exclusive flock on the folder `path`'s file is replaced in (a symbolic link followed,
// the folder made when missing), so that two programs changing the file take turns instead of
// the later rename dropping the other's change. Released when destroyed.
class EditLock {
public:
    // Waits for the lock; Held() is false with Failure() saying why when it cannot be taken.
    explicit EditLock(const std::string& path);
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;
    ~EditLock();

    bool Held() const { return m_fd >= 0; }
    const std::string& Failure() const { return m_failure; }

private:
    int m_fd = -1;
    std::string m_failure;
};

} // namespace qv5318_ports
