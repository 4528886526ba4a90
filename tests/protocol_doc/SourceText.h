// A file of the source tree as text, for the tests that hold the header, the code, the docs and
// the packaging to each other.
#pragma once

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace protocol_doc {

inline std::string ReadSourceFile(const char* path) {
    std::ifstream file(path);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace protocol_doc
