// Files for tests: a private folder, removed with everything in it when the test ends, and
// whole-file reads.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_files {

class TempFolder {
public:
    // Under the system's temporary folder.
    TempFolder();
    // Under `base`, made when missing: the driver trusts a ports.conf only outside folders that
    // everyone may write, such as /tmp, so some tests keep theirs in the build tree.
    explicit TempFolder(const std::filesystem::path& base);
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    // Writes `text` to the relative path, making its folders; returns the file's path. What it
    // makes gets modes 0755 and 0644 whatever the umask, so that the driver trusts it.
    std::string Write(const std::string& relative, const std::string& text) const;

private:
    std::filesystem::path m_path;
};

std::string ReadText(const std::filesystem::path& path);
// The text's lines, without their line feeds; a last line without one is kept as it is.
std::vector<std::string> Lines(const std::string& text);

} // namespace test_files
