// A private folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace port_tool_test {

class TempFolder {
public:
    // Under the system's temporary folder, or under `base` (made when missing).
    TempFolder();
    explicit TempFolder(const std::filesystem::path& base);
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& Path() const { return m_path; }
    // Writes `text` to the relative path, making its folders. What it makes gets modes 0755 and
    // 0644 whatever the umask, so that the driver trusts it.
    std::string Write(const std::string& relative, const std::string& text) const;

private:
    std::filesystem::path m_path;
};

std::string ReadText(const std::filesystem::path& path);
// The text's lines, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

} // namespace port_tool_test
