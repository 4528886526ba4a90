#include "TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace test_files {

TempFolder::TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}

TempFolder::TempFolder(const std::filesystem::path& base) {
    std::filesystem::create_directories(base);
    std::string name = (base / "qv5318-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed in " + base.string());
    }
    m_path = name;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path path = m_path / relative;
    std::filesystem::path folder = m_path;
    for (const std::filesystem::path& part : std::filesystem::path(relative).parent_path()) {
        folder /= part;
        if (::mkdir(folder.c_str(), 0755) == 0) {
            ::chmod(folder.c_str(), 0755);
        }
    }
    const bool existed = std::filesystem::exists(path);
    std::ofstream(path, std::ios::binary) << text;
    if (!existed) {
        ::chmod(path.c_str(), 0644);
    }
    return path.string();
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace test_files
