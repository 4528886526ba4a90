// Files for the logger's tests: a private folder, removed with what is in it, and whole-file
// reads.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace logger_test {

class TempFolder {
public:
    TempFolder();
    // A folder of its own under `base`, which is made when missing.
    explicit TempFolder(const std::filesystem::path& base);
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    // Writes `text` as the file `name` in the folder; returns its path.
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path m_path;
};

std::string ReadText(const std::string& path);
// The text's lines, without their line feeds; a last line without one is kept as it is.
std::vector<std::string> Lines(const std::string& text);

} // namespace logger_test
