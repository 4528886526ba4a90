// The dialog's message catalogue: which line follows a driver status, and how each line is made.
#include "PressMessages.h"

#include "SourceText.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <utility>

namespace {

using press_messages::Catalogue;
using press_messages::Line;
using press_messages::Next;
using press_messages::NextOfStatus;
using press_messages::Press;

// The line after the driver's message depends on the status's class only: every cause that shares
// a status takes the same button next, so nothing here guesses which of them it was.
TEST(PressMessages, EachStatusTakesTheButtonItsClassNeeds) {
    struct Case {
        ViStatus status;
        Next initialize;
        Next setup;
        Next start;
    };
    const Case cases[] = {
        {VI_ERROR_RSRC_NFOUND, Next::Again, Next::Again, Next::Again},
        {VI_ERROR_INV_RSRC_NAME, Next::Again, Next::Again, Next::Again},
        {VI_ERROR_RSRC_BUSY, Next::Again, Next::Again, Next::Again},
        {VI_ERROR_TMO, Next::Again, Next::Again, Next::Again},
        {IVIDMM_ERROR_MAX_TIME_EXCEEDED, Next::Again, Next::Again, Next::Again},
        {IVI_ERROR_UNEXPECTED_RESPONSE, Next::Again, Next::Again, Next::Again},
        {IVI_ERROR_ID_QUERY_FAILED, Next::Again, Next::Again, Next::Again},
        {IVI_ERROR_RESET_FAILED, Next::Again, Next::Again, Next::Again},
        {IVIDMM_WARN_OVER_RANGE, Next::Again, Next::Again, Next::Again},
        // The session is spent: the way on starts with Initialize Device.
        {VI_ERROR_CONN_LOST, Next::Again, Next::Reopen, Next::Reopen},
        {VI_ERROR_IO, Next::Again, Next::Reopen, Next::Reopen},
        {VI_ERROR_INV_OBJECT, Next::Again, Next::Reopen, Next::Reopen},
        // The instrument refused: a setting (its words name it), or the scan.
        {IVI_ERROR_INSTRUMENT_STATUS, Next::Again, Next::Again, Next::SetupThenStart},
        {static_cast<ViStatus>(0x12345678), Next::Again, Next::Again, Next::Again},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(NextOfStatus(Press::InitializeDevice, c.status), c.initialize);
        EXPECT_EQ(NextOfStatus(Press::SetupScan, c.status), c.setup);
        EXPECT_EQ(NextOfStatus(Press::StartScan, c.status), c.start);
    }
}

// A line is one of what only the dialog knows: the button next, or what the rows show. It names
// no cause (the driver's message above it does) and fits one line of the field.
TEST(PressMessages, EachLineSaysWhichButtonToPressAndFitsOneLine) {
    std::set<std::pair<Press, Next>> seen;
    for (const press_messages::Wording& wording : Catalogue()) {
        const std::string line = Line(wording.press, wording.next, {3, {104}});
        SCOPED_TRACE(line);
        EXPECT_TRUE(seen.insert({wording.press, wording.next}).second) << "worded twice";
        EXPECT_TRUE(line.find("ress Initialize Device") != std::string::npos ||
                    line.find("ress Setup Scan") != std::string::npos ||
                    line.find("ress Start Scan") != std::string::npos);
        EXPECT_EQ(line.back(), '.');
        EXPECT_EQ(line.find('{'), std::string::npos) << "a placeholder is left";
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_LE(line.size(), 130u) << "two lines of the field at most";
        for (const char* cause : {"failed.", "not found", "garbled", "lost", "did not answer"}) {
            EXPECT_EQ(line.find(cause), std::string::npos) << "a cause of its own: " << cause;
        }
    }
    for (const Press press : {Press::InitializeDevice, Press::SetupScan, Press::StartScan}) {
        EXPECT_TRUE(seen.count({press, Next::Again})) << static_cast<int>(press);
    }
    // A pairing the catalogue lacks takes the press's Again line.
    EXPECT_EQ(Line(Press::InitializeDevice, Next::Overload),
              Line(Press::InitializeDevice, Next::Again));
}

TEST(PressMessages, PlaceholdersTakeTheCountTheChannelsAndTheRowsMarks) {
    EXPECT_EQ(Line(Press::StartScan, Next::FewerReadings, {0, {}}),
              "0 of the 10 readings arrived; the rows without one show ---. Press Start Scan "
              "again.");
    const std::pair<std::vector<int>, std::string> channels[] = {
        {{104}, "OVERLOAD on channel 104."},
        {{104, 107}, "OVERLOAD on channels 104 and 107."},
        {{101, 102, 104}, "OVERLOAD on channels 101, 102 and 104."},
        {{101, 102, 103, 107, 109, 110}, "OVERLOAD on channels 101 to 103, 107, 109 and 110."},
        {{101, 102, 103, 104, 105, 106, 107, 108, 109, 110}, "OVERLOAD on channels 101 to 110."},
    };
    for (const auto& [over, start] : channels) {
        const std::string line = Line(Press::StartScan, Next::Overload, {10, over});
        EXPECT_EQ(line.substr(0, start.size()), start);
        // The driver's message above it says what an overload means and what to check.
        EXPECT_EQ(line.substr(start.size()), " Then press Start Scan again.");
    }
}

TEST(PressMessages, TheDriversMessageComesFirstAsItCameAndTheLineAfterIt) {
    EXPECT_EQ(press_messages::FieldText("QV5318: words  ", "Line."), "QV5318: words  \nLine.");
    EXPECT_EQ(press_messages::FieldText("QV5318: words", ""), "QV5318: words");
    EXPECT_EQ(press_messages::FieldText("", "Line."), "Line.");
}

// docs/messages.md and the manual list every line as the field shows it, for a press that
// delivered 5 readings or found channel 104 over range.
TEST(PressMessages, TheDocumentAndTheManualListEveryLine) {
    const press_messages::Facts example{5, {104}};
    const char* const buttons[] = {"Initialize Device", "Setup Scan", "Start Scan"};
    std::vector<std::string> documented;
    std::vector<std::string> manual;
    for (const press_messages::Wording& wording : Catalogue()) {
        const std::string line = Line(wording.press, wording.next, example);
        documented.push_back(std::string("| ") + buttons[static_cast<int>(wording.press)] + " | " +
                             line + " |");
        manual.push_back(line);
    }

    std::istringstream doc(protocol_doc::ReadSourceFile(PYROVA_MESSAGES_DOC));
    std::string line;
    while (std::getline(doc, line) && line != "## In Pyrova's status field") {
    }
    std::vector<std::string> rows;
    while (std::getline(doc, line) && line.rfind("## ", 0) != 0) {
        if (line.rfind("| ", 0) == 0 &&
            line != "| Button | The line after the driver's message |") {
            rows.push_back(line);
        }
    }
    EXPECT_EQ(rows, documented);

    // Under .SH MESSAGES each line is the line after its bullet.
    std::istringstream page(protocol_doc::ReadSourceFile(PYROVA_MAN_PAGE));
    while (std::getline(page, line) && line != ".SH MESSAGES") {
    }
    std::vector<std::string> items;
    bool bullet = false;
    while (std::getline(page, line) && line.rfind(".SH ", 0) != 0) {
        if (bullet) {
            items.push_back(line);
        }
        bullet = line == ".IP \\(bu 3";
    }
    EXPECT_EQ(items, manual);
}

} // namespace
