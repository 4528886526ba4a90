// The comparison of sent lines with documented ones (protocol_doc::SameLines): exact where the
// document is literal, and a placeholder takes one value of its own, never a literal part of the
// line; and the lines a simulator's transcript shows it received.
#include "ScanLines.h"

#include "DocumentedLines.h"

#include <gtest/gtest.h>

namespace {

using protocol_doc::SameLines;
using sim_harness::ReceivedLines;

struct LineCase {
    const char* documented;
    const char* received;
    bool same;
};

TEST(SameLines, ComparesEachLineExactlyExceptForItsPlaceholders) {
    const LineCase cases[] = {
        {"TRIG:DEL 0;:SYST:ERR?", "TRIG:DEL 0;:SYST:ERR?", true},
        {"TRIG:DEL 0;:SYST:ERR?", "TRIG:DEL 0;:SYST:ERR", false},
        {"TRIG:DEL 0;:SYST:ERR?", "TRIG:DEL 0;:SYST:ERR? ", false},
        {"TRIG:DEL 0;:SYST:ERR?", "trig:del 0;:syst:err?", false},
        {"*ESE <a>;*ESE?", "*ESE 17;*ESE?", true},
        {"*ESE <a>;*ESE?", "*ESE ;*ESE?", false},  // a value is never empty
        {"*ESE <a>;*ESE?", "*ESE 17;*ESE", false}, // the rest stays literal
        {"*ESE <a>;*ESE?", "*ESE 17", false},      // the placeholder ends at its ';'
        {"INIT;*ESE <a>", "INIT;*ESE 201", true},  // or at the line's end
        {"INIT;*ESE <a>", "INIT;*ESE", false},
        {"*ESE <a>;*ESE <a>", "*ESE 9;*ESE 9", true}, // one name, one value
        {"*ESE <a>;*ESE <a>", "*ESE 9;*ESE 10", false},
        {"*ESE <a>;*ESE <b>", "*ESE 9;*ESE 10", true},
        {"(@101:110) <>", "(@101:110) <>", true}, // "<>" names nothing: literal
        {"(@101:110) <>", "(@101:110) 5", false},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(static_cast<bool>(SameLines({c.documented}, {c.received})), c.same)
            << "\"" << c.documented << "\" against \"" << c.received << "\"";
    }
}

TEST(SameLines, AMissingOrExtraLineIsNamed) {
    EXPECT_TRUE(SameLines({"*IDN?", "*CLS;*RST;*OPC?;*ESR?"}, {"*IDN?", "*CLS;*RST;*OPC?;*ESR?"}));
    const testing::AssertionResult missing =
        SameLines({"*IDN?", "*CLS;*RST;*OPC?;*ESR?"}, {"*IDN?"});
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("missing: \"*CLS;*RST;*OPC?;*ESR?\""),
              std::string::npos)
        << missing.message();
    const testing::AssertionResult extra = SameLines({"*IDN?"}, {"*IDN?", "INIT"});
    EXPECT_FALSE(extra);
    EXPECT_NE(std::string(extra.message()).find("received: \"INIT\""), std::string::npos)
        << extra.message();
    const testing::AssertionResult differs = SameLines({"*IDN?", "INIT"}, {"*IDN?", "FETC?"});
    EXPECT_NE(std::string(differs.message()).find("line 2 differs"), std::string::npos)
        << differs.message();
}

TEST(ReceivedLines, AreTheTranscriptsIncomingLinesInOrder) {
    const std::string transcript = "# serving /dev/pts/4\n"
                                   "> *IDN?\n"
                                   "< QV,5318,0,1.0\n"
                                   "> *CLS;*RST;*OPC?;*ESR?\n"
                                   "< 1\n"
                                   ">no space\n"
                                   "> ";
    EXPECT_EQ(ReceivedLines(transcript),
              (std::vector<std::string>{"*IDN?", "*CLS;*RST;*OPC?;*ESR?", ""}));
    // The same with --log-times: each line begun by its time.
    std::string stamped;
    for (std::size_t start = 0; start < transcript.size();) {
        const std::size_t end = std::min(transcript.find('\n', start), transcript.size());
        stamped += "2026-12-25T09:56:06.271Z " + transcript.substr(start, end + 1 - start);
        start = end + 1;
    }
    EXPECT_EQ(ReceivedLines(stamped), ReceivedLines(transcript)) << stamped;
}

} // namespace
