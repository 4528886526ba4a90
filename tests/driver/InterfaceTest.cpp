// The functions QV5318.h declares are listed in three more places a new operation must reach: the
// function table of docs/driver.md, the Debian symbols file of the runtime package, and the
// invalid-handle list of LibraryApiTest.cpp, which calls each through the shared library. Each is
// read here as text and held to the header, both ways; so are the attribute ids the header
// defines and the attribute table of docs/driver.md.
#include "SourceText.h"

#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using protocol_doc::ReadSourceFile;
using Names = std::set<std::string>;

struct Declaration {
    std::string result;    // "ViStatus"
    std::string firstType; // of the first parameter: "ViSession"
};

// "QV5318_API ViStatus QV5318_Name(ViSession session, ...)" in the header: name → declaration.
std::map<std::string, Declaration> HeaderFunctions() {
    const std::string header = ReadSourceFile(PYROVA_DRIVER_HEADER);
    const std::regex declaration(R"(QV5318_API\s+(\w+)\s+(QV5318_\w+)\(\s*(\w+))");
    std::map<std::string, Declaration> functions;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration);
         it != std::sregex_iterator(); ++it) {
        EXPECT_TRUE(functions.emplace((*it)[2].str(), Declaration{(*it)[1], (*it)[3]}).second)
            << (*it)[2].str() << " is declared twice";
    }
    EXPECT_FALSE(functions.empty()) << "no QV5318_API declarations in QV5318.h";
    return functions;
}

Names NamesOf(const std::map<std::string, Declaration>& functions) {
    Names names;
    for (const auto& [name, declaration] : functions) {
        names.insert(name);
    }
    return names;
}

// The table rows "| `QV5318_Name` | ... |" of docs/driver.md before its first section.
Names DocumentedFunctions() {
    std::istringstream doc(ReadSourceFile(PYROVA_DRIVER_DOC));
    const std::regex row(R"(^\| `(QV5318_\w+)` \| [^|]+ \|$)");
    Names names;
    std::string line;
    while (std::getline(doc, line) && line.rfind("## ", 0) != 0) {
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            EXPECT_TRUE(names.insert(match[1]).second) << match[1] << " is documented twice";
        }
    }
    return names;
}

// The lines " QV5318_Name@Base VERSION" of the symbols file.
Names PackagedSymbols() {
    std::istringstream symbols(ReadSourceFile(PYROVA_SYMBOLS_FILE));
    const std::regex entry(R"(^ (\w+)@Base \S+$)");
    Names names;
    std::string line;
    while (std::getline(symbols, line)) {
        std::smatch match;
        if (std::regex_match(line, match, entry)) {
            EXPECT_TRUE(names.insert(match[1]).second) << match[1] << " is listed twice";
        }
    }
    return names;
}

// The entries {"QV5318_Name", [](ViSession s) { ... }} of LibraryApiTest's invalid-handle list:
// name → the entry's text.
std::map<std::string, std::string> InvalidHandleCalls(const std::string& test) {
    const std::size_t start = test.find("const HandleCall calls[] = {");
    const std::size_t end = test.find("\n    };", start);
    EXPECT_NE(start, std::string::npos) << "no invalid-handle list in LibraryApiTest.cpp";
    EXPECT_NE(end, std::string::npos) << "the invalid-handle list does not end";
    if (start == std::string::npos || end == std::string::npos) {
        return {};
    }
    const std::string list = test.substr(start, end - start);
    const std::regex name(R"re(\{"(\w+)",)re");
    std::map<std::string, std::string> calls;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), name);
         it != std::sregex_iterator(); ++it) {
        const std::size_t from = static_cast<std::size_t>(it->position());
        const std::size_t next = list.find("{\"", from + 1);
        const std::string entry = list.substr(from, next == std::string::npos ? next : next - from);
        EXPECT_TRUE(calls.emplace((*it)[1], entry).second) << (*it)[1] << " is listed twice";
    }
    return calls;
}

void ExpectSame(const Names& declared, const Names& listed, const std::string& where) {
    for (const std::string& name : declared) {
        EXPECT_TRUE(listed.count(name)) << name << " is declared in QV5318.h, not in " << where;
    }
    for (const std::string& name : listed) {
        EXPECT_TRUE(declared.count(name)) << name << " is in " << where << ", not in QV5318.h";
    }
}

TEST(Interface, EveryFunctionHasARowInTheDocsAndASymbolInThePackage) {
    const Names declared = NamesOf(HeaderFunctions());
    ExpectSame(declared, DocumentedFunctions(), "the function table of docs/driver.md");
    ExpectSame(declared, PackagedSymbols(), PYROVA_SYMBOLS_FILE);
}

TEST(Interface, EveryFunctionIsCalledThroughTheSharedLibrary) {
    const std::string test = ReadSourceFile(PYROVA_LIBRARY_API_TEST);
    const auto functions = HeaderFunctions();
    for (const auto& [name, declaration] : functions) {
        EXPECT_NE(test.find(name + "("), std::string::npos)
            << name << " is never called in LibraryApiTest.cpp";
    }
    // Each operation on a session that returns a status is in the invalid-handle list, called
    // under its own name. QV5318_error_message is not: VI_NULL names the calling thread there.
    Names takesASession;
    for (const auto& [name, declaration] : functions) {
        if (declaration.result == "ViStatus" && declaration.firstType == "ViSession" &&
            name != "QV5318_error_message") {
            takesASession.insert(name);
        }
    }
    const auto calls = InvalidHandleCalls(test);
    Names listed;
    for (const auto& [name, entry] : calls) {
        listed.insert(name);
        EXPECT_NE(entry.find(name + "("), std::string::npos)
            << "the entry " << name << " of the invalid-handle list calls another function";
    }
    ExpectSame(takesASession, listed, "the invalid-handle list of LibraryApiTest.cpp");
}

TEST(Interface, AttributeIdsAndTypesAgreeWithTheDocs) {
    // "#define QV5318_ATTR_NAME ((ViAttr)1150155) /* ViInt32 ..." in the header.
    const std::string header = ReadSourceFile(PYROVA_DRIVER_HEADER);
    const std::regex define(R"(#define (QV5318_ATTR_\w+) \(\(ViAttr\)(\d+)\) +/\* (Vi\w+))");
    std::map<std::string, std::pair<std::string, std::string>> defined;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), define);
         it != std::sregex_iterator(); ++it) {
        defined[(*it)[1]] = {(*it)[2], (*it)[3]};
    }
    ASSERT_FALSE(defined.empty()) << "no QV5318_ATTR_* defines in QV5318.h";
    // "| `QV5318_ATTR_NAME` (1150155) | ViInt32 | ... |" in docs/driver.md.
    const std::string doc = ReadSourceFile(PYROVA_DRIVER_DOC);
    const std::regex row(R"(\n\| `(QV5318_ATTR_\w+)` \((\d+)\) \| (Vi\w+) \|)");
    std::map<std::string, std::pair<std::string, std::string>> documented;
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), row); it != std::sregex_iterator();
         ++it) {
        documented[(*it)[1]] = {(*it)[2], (*it)[3]};
    }
    for (const auto& [name, idAndType] : defined) {
        const auto entry = documented.find(name);
        ASSERT_NE(entry, documented.end())
            << name << " is not in the attribute table of docs/driver.md";
        EXPECT_EQ(entry->second, idAndType)
            << name << ": (id, type) in docs/driver.md and QV5318.h";
    }
    for (const auto& [name, idAndType] : documented) {
        EXPECT_TRUE(defined.count(name)) << name << " is documented, not defined in QV5318.h";
    }
}

} // namespace
