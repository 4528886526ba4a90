/*
 * Gives the tests a temporary directory that lives as long as its object, and reads files back
 * whole or as lines. Both constructors end in the same mkdtemp step, and the destructor deletes
 * the tree without throwing.
 */
#include "TestFiles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace logger_test {

TempFolder::TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}

TempFolder::TempFolder(const std::filesystem::path& base) {
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    std::string pattern = (base / "qv5318-log-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so afterwards `pattern` holds the real
    // path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::string& text) const {
    const std::string path = (m_path / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // "a\nb" gives "a" and "b"; "a\n" gives just "a"; "\n" gives one empty line; empty text
        // gives none.
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

} // namespace logger_test
