// The simulator's tables against the documents that describe them: every flag of the command
// line against --help, the flag table of docs/simulator.md and the man page; every SCPI error
// against the error table of docs/protocol.md. Each is read as text and held to the table both
// ways, so a flag or an error added in one place and forgotten in another fails here.
#include "ScpiError.h"
#include "SerialService.h"
#include "SimulatorCommandLine.h"
#include "SourceText.h"

#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using protocol_doc::ReadSourceFile;
using Names = std::set<std::string>;

std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The first cells of the rows under "## Flags" in docs/simulator.md, without their backticks:
// "| `-h`, `--help` | ..." gives "-h, --help".
Names DocumentedFlags() {
    const std::regex row(R"(^\| (`[^|]+`) \| [^|]+ \|$)");
    Names flags;
    bool inSection = false;
    for (const std::string& line : Lines(ReadSourceFile(PYROVA_SIMULATOR_DOC))) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## Flags";
            continue;
        }
        std::smatch match;
        if (inSection && std::regex_match(line, match, row)) {
            std::string cell = match[1];
            std::erase(cell, '`');
            EXPECT_TRUE(flags.insert(cell).second) << cell << " is documented twice";
        }
    }
    EXPECT_FALSE(flags.empty()) << "no flag rows under \"## Flags\" in docs/simulator.md";
    return flags;
}

// The roff line that follows each .TP of the man page, as it reads when set: the font macro's
// arguments joined (quotes keep a blank), "\-" a hyphen. ".BI \-\-link " PATH"" gives
// "--link PATH", ".BR \-h ", " \-\-help" gives "-h, --help".
Names ManPageFlags() {
    const std::vector<std::string> lines = Lines(ReadSourceFile(PYROVA_SIMULATOR_MAN));
    Names flags;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != ".TP") {
            continue;
        }
        const std::string& tag = lines[i + 1];
        const std::size_t macroEnd = tag.find(' ');
        EXPECT_TRUE(tag.rfind(".B", 0) == 0 && macroEnd != std::string::npos)
            << "a .TP of the man page not followed by a flag: " << tag;
        std::string text;
        bool quoted = false;
        for (std::size_t c = macroEnd + 1; c < tag.size(); ++c) {
            if (tag[c] == '"') {
                quoted = !quoted;
            } else if (tag[c] == '\\' && c + 1 < tag.size() && tag[c + 1] == '-') {
                text += '-';
                ++c;
            } else if (tag[c] != ' ' || quoted) {
                text += tag[c];
            }
        }
        EXPECT_TRUE(flags.insert(text).second) << text << " is in the man page twice";
    }
    EXPECT_FALSE(flags.empty()) << "no flags (.TP entries) in the man page";
    return flags;
}

void ExpectSame(const Names& table, const Names& listed, const std::string& where) {
    for (const std::string& flag : table) {
        EXPECT_TRUE(listed.count(flag)) << flag << " is a flag, not in " << where;
    }
    for (const std::string& flag : listed) {
        EXPECT_TRUE(table.count(flag)) << flag << " is in " << where << ", not a flag";
    }
}

TEST(DocumentsTest, EveryFlagIsInTheHelpTheDocsAndTheManPage) {
    const std::vector<std::string> synopses = qvsim::FlagSynopses();
    const Names flags(synopses.begin(), synopses.end());
    ASSERT_EQ(flags.size(), synopses.size()) << "a flag is in the table twice";
    const std::string usage = qvsim::UsageText();
    for (const std::string& flag : flags) {
        const std::string line = "\n  " + flag + "  ";
        const std::size_t at = usage.find(line);
        EXPECT_NE(at, std::string::npos) << flag << " has no line of its own in --help";
        EXPECT_EQ(usage.find(line, at + 1), std::string::npos) << flag << " twice in --help";
    }
    ExpectSame(flags, DocumentedFlags(), "the flag table of docs/simulator.md");
    ExpectSame(flags, ManPageFlags(), "the man page");

    // What --help says besides the flags.
    EXPECT_NE(usage.find("SIGUSR1"), std::string::npos);
    EXPECT_NE(usage.find("Exit status"), std::string::npos);
    EXPECT_NE(usage.find(std::to_string(qvsim::SerialService::kInputBufferBytes) + " bytes"),
              std::string::npos)
        << "the input buffer's size";
    EXPECT_TRUE(qvsim::ParseCommandLine({"--help"}).options.help);
    EXPECT_TRUE(qvsim::ParseCommandLine({"-h"}).options.help);
    EXPECT_TRUE(qvsim::ParseCommandLine({"--version"}).options.version);
    EXPECT_FALSE(qvsim::ParseCommandLine({"--help"}).options.version);
}

// "| -102 | Syntax error | when |" under "## Errors" in docs/protocol.md: number → text.
std::map<int, std::string> DocumentedErrors() {
    const std::regex row(R"(^\| (-\d+) \| ([^|]+) \| [^|]+ \|$)");
    std::map<int, std::string> errors;
    bool inSection = false;
    for (const std::string& line : Lines(ReadSourceFile(PYROVA_PROTOCOL_DOC))) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## Errors";
            continue;
        }
        std::smatch match;
        if (inSection && std::regex_match(line, match, row)) {
            EXPECT_TRUE(errors.emplace(std::stoi(match[1]), match[2]).second)
                << match[1] << " is documented twice";
        }
    }
    EXPECT_FALSE(errors.empty()) << "no error rows under \"## Errors\" in docs/protocol.md";
    return errors;
}

TEST(DocumentsTest, EveryScpiErrorIsInTheProtocolsErrorTable) {
    auto documented = DocumentedErrors();
    std::set<int> numbers;
    for (const qvsim::ScpiErrorInfo& info : qvsim::AllScpiErrors()) {
        const int number = static_cast<int>(info.error);
        EXPECT_TRUE(numbers.insert(number).second) << number << " is in the table twice";
        EXPECT_EQ(qvsim::ErrorText(info.error), info.text) << number;
        if (info.error == qvsim::ScpiError::None) {
            EXPECT_EQ(number, 0);
            continue; // the empty queue's answer, written out above the table
        }
        const auto doc = documented.find(number);
        ASSERT_NE(doc, documented.end()) << number << " is not in docs/protocol.md";
        EXPECT_EQ(doc->second, info.text) << number;
        documented.erase(doc);
    }
    for (const auto& [number, text] : documented) {
        ADD_FAILURE() << number << " \"" << text << "\" is documented, unknown to the simulator";
    }
}

} // namespace
