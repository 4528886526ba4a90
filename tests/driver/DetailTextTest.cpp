// Text from outside in a message: quoted and escaped so that no byte of it can reach a terminal
// as a control, and cut only when it is longer than its limit; and a message's detail taken
// from behind its cause's words.
#include "DetailText.h"

#include "Messages.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct TextCase {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string expected;
};

TEST(DetailText, QuotedEscapesWhatATerminalWouldActOnAndCutsOnlyPastItsLimit) {
    const TextCase cases[] = {
        {"plain", "*IDN?", 48, "\"*IDN?\""},
        {"a backslash", "C:\\x41", 48, "\"C:\\x5Cx41\""},
        {"quotes", "say \"hi\"", 48, "\"say \\x22hi\\x22\""},
        {"controls", "\x1b[2J\r\n", 48, "\"\\x1B[2J\\x0D\\x0A\""},
        {"non-ASCII", "\xC3\xA9\x7F", 48, "\"\\xC3\\xA9\\x7F\""},
        {"exactly the limit", "abcdef", 6, "\"abcdef\""},
        {"one past the limit", "abcdefg", 6, "\"abc...efg\""},
        {"empty", "", 6, "\"\""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(qv5318::Quoted(c.text, c.limit), c.expected) << c.name;
    }
}

TEST(DetailText, ShortenedInTheMiddleKeepsBothEndsAndOnlyWhenLonger) {
    const TextCase cases[] = {
        {"shorter", "/dev/ttyS0", 64, "/dev/ttyS0"},
        {"exactly the limit", "abcdefgh", 8, "abcdefgh"},
        {"one past the limit", "abcdefghi", 8, "ab...ghi"},
        {"a limit below the gap", "abcdefghi", 2, "ab"},
    };
    for (const TextCase& c : cases) {
        const std::string shortened = qv5318::ShortenedInTheMiddle(c.text, c.limit);
        EXPECT_EQ(shortened, c.expected) << c.name;
        EXPECT_LE(shortened.size(), c.limit) << c.name;
    }
    const std::string path = "/dev/serial/by-id/usb-" + std::string(80, 'x') + "-if00-port0";
    EXPECT_EQ(qv5318::ShortenedInTheMiddle(path).size(), 64u);
}

TEST(DetailText, PrintableEscapesTheBackslashAndControlsAndCutsOnlyPastItsLimit) {
    const TextCase cases[] = {
        {"plain", "/dev/ttyUSB0", 96, "/dev/ttyUSB0"},
        {"a backslash", "a\\x1b", 96, "a\\x5Cx1b"},
        {"an escape sequence", "\x1b[31mred", 96, "\\x1B[31mred"},
        {"a quote stays", "say \"hi\"", 96, "say \"hi\""},
        {"exactly the limit", "abcdefgh", 8, "abcdefgh"},
        {"one past the limit", "abcdefghi", 8, "ab...ghi"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(qv5318::Printable(c.text, c.limit), c.expected) << c.name;
    }
}

// A message of a cause with no detail after its words: its detail is never read past its end.
TEST(DetailText, DetailOfABareLeadReadsNothingPastIt) {
    for (const qv5318::CauseWording& wording : qv5318::MessageCatalogue()) {
        const std::string lead = qv5318::Explain(wording.cause, {});
        std::string detail;
        ASSERT_NO_THROW(detail = std::string(qv5318::DetailOf(lead))) << lead;
        EXPECT_TRUE(lead.ends_with(detail)) << lead;
        // One character more is a detail of its own.
        EXPECT_EQ(qv5318::DetailOf(lead + " x"), "x") << lead;
    }
}

// A detail is the catalogue's by how it begins, not by words it quotes: an argument or an
// instrument's error text that holds a cause's words still gets its status's text before it.
TEST(DetailText, OnlyATextThatBeginsWithACausesWordsIsExplained) {
    for (const qv5318::CauseWording& wording : qv5318::MessageCatalogue()) {
        const std::string words = wording.happened;
        EXPECT_TRUE(qv5318::IsExplained(words + " detail")) << words;
        EXPECT_FALSE(qv5318::IsExplained("channel list \"" + words + "\" is not a list.")) << words;
    }
}

} // namespace
