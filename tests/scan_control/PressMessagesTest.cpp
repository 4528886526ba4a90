// The dialog's message catalogue: which cause a status stands for, and how each lead is made.
#include "PressMessages.h"

#include "SourceText.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <utility>

namespace {

using press_messages::Catalogue;
using press_messages::Cause;
using press_messages::CauseOfStatus;
using press_messages::Lead;
using press_messages::Press;

TEST(PressMessages, EachDriverStatusStandsForItsCause) {
    const std::pair<ViStatus, Cause> cases[] = {
        {VI_ERROR_RSRC_NFOUND, Cause::PortNotFound},
        {VI_ERROR_INV_RSRC_NAME, Cause::PortNotFound},
        {IVI_ERROR_RESOURCE_UNKNOWN, Cause::PortNotFound},
        {VI_ERROR_RSRC_BUSY, Cause::PortUnavailable},
        {VI_ERROR_IO, Cause::PortFailed},
        {VI_ERROR_TMO, Cause::NoAnswer},
        {IVIDMM_ERROR_MAX_TIME_EXCEEDED, Cause::ScanNotFinished},
        {IVI_ERROR_UNEXPECTED_RESPONSE, Cause::GarbledAnswer},
        {IVI_ERROR_ID_QUERY_FAILED, Cause::OtherInstrument},
        {IVI_WARN_NSUP_ID_QUERY, Cause::OtherInstrument},
        {IVI_ERROR_RESET_FAILED, Cause::ResetFailed},
        {IVI_WARN_NSUP_RESET, Cause::ResetFailed},
        {VI_ERROR_CONN_LOST, Cause::ConnectionLost},
        {IVI_ERROR_INSTRUMENT_STATUS, Cause::InstrumentError},
        {IVIDMM_WARN_OVER_RANGE, Cause::Overload},
        // What Pyrova's fixed calls cannot meet but a driver may still say.
        {IVI_ERROR_INVALID_VALUE, Cause::Other},
        {QV5318_ERROR_INTERNAL, Cause::Other},
        {VI_ERROR_INV_OBJECT, Cause::Other},
        {static_cast<ViStatus>(0x12345678), Cause::Other},
    };
    // The failing status goes into the message because the loop would otherwise not say which row
    // of the table broke. One status per row also shows that several statuses may share a cause,
    // as the three that stand for PortNotFound do.
    for (const auto& [status, cause] : cases) {
        EXPECT_EQ(CauseOfStatus(status), cause) << "status " << status;
    }
}

TEST(PressMessages, EachLeadSaysWhichButtonToPressOrIntroducesTheMessageBelow) {
    // Holds each press and cause pair met so far. It catches a pair worded twice, and after the
    // loop it tells whether each press has its entry for Cause::Other.
    std::set<std::pair<Press, Cause>> seen;
    for (const press_messages::Wording& wording : Catalogue()) {
        const std::string lead = wording.lead;
        SCOPED_TRACE(lead);
        // insert gives false in second when the pair is already in the set, so a duplicate entry
        // fails here under the lead named by SCOPED_TRACE.
        EXPECT_TRUE(seen.insert({wording.press, wording.cause}).second) << "worded twice";
        if (wording.cause == Cause::NoSession || wording.cause == Cause::AfterFailedSetup) {
            // The message it introduces (the open's, the setup's) says what to press.
            EXPECT_EQ(lead.back(), ':');
            continue;
        }
        // find is case-sensitive, so each button is looked for twice: with a small letter inside a
        // sentence and with a capital at its start.
        const bool namesAButton = lead.find("press Initialize Device") != std::string::npos ||
                                  lead.find("Press Initialize Device") != std::string::npos ||
                                  lead.find("press Setup Scan") != std::string::npos ||
                                  lead.find("Press Setup Scan") != std::string::npos ||
                                  lead.find("press Start Scan") != std::string::npos ||
                                  lead.find("Press Start Scan") != std::string::npos;
        EXPECT_TRUE(namesAButton);
        EXPECT_EQ(lead.back(), '.');
        // The wording holds the raw text with its placeholders, and Lead fills them in. The facts
        // give both a count, 3, and a channel, 104, so an opening brace still there means a
        // placeholder that Lead does not know.
        EXPECT_EQ(Lead(wording.press, wording.cause, {3, {104}}).find('{'), std::string::npos)
            << "a placeholder is left";
    }
    // Every press has a lead for whatever the catalogue does not word for it.
    for (const Press press : {Press::InitializeDevice, Press::SetupScan, Press::StartScan}) {
        // Cause::Other is what a press falls back on, so a press without that entry would have
        // nothing to show for an unworded cause.
        EXPECT_TRUE(seen.count({press, Cause::Other})) << static_cast<int>(press);
    }
    // An overload is not worded for Initialize Device, so Lead must give that press's text for
    // Cause::Other rather than an empty one.
    EXPECT_EQ(Lead(Press::InitializeDevice, Cause::Overload),
              Lead(Press::InitializeDevice, Cause::Other));
}

TEST(PressMessages, PlaceholdersTakeTheCountTheChannelsAndTheRowsMarks) {
    // With no reading at all the count is still written as 0, and the empty channel list does no
    // harm because this lead names no channel.
    EXPECT_EQ(Lead(Press::StartScan, Cause::FewerReadings, {0, {}}),
              "0 of the 10 readings arrived; the rows without one show ---. Press Start Scan "
              "again.");
    // Three or more channels in a row become a range, while two stay separate: 101, 102, 103, 107,
    // 109, 110 gives "101 to 103, 107, 109 and 110". The last two parts are joined by "and", and a
    // single channel takes the singular "channel".
    const std::pair<std::vector<int>, std::string> channels[] = {
        {{104}, "OVERLOAD on channel 104:"},
        {{104, 107}, "OVERLOAD on channels 104 and 107:"},
        {{101, 102, 104}, "OVERLOAD on channels 101, 102 and 104:"},
        {{101, 102, 103, 107, 109, 110}, "OVERLOAD on channels 101 to 103, 107, 109 and 110:"},
        {{101, 102, 103, 104, 105, 106, 107, 108, 109, 110}, "OVERLOAD on channels 101 to 110:"},
    };
    for (const auto& [over, start] : channels) {
        const std::string lead = Lead(Press::StartScan, Cause::Overload, {10, over});
        // The lead is compared in two parts, so a wrong channel list and a wrong ending show up as
        // separate failures.
        EXPECT_EQ(lead.substr(0, start.size()), start);
        EXPECT_EQ(lead.substr(start.size()),
                  " the input is beyond the range, or the thermocouple is open. Check the "
                  "wiring, then press Start Scan.");
    }
}

TEST(PressMessages, TheDetailGoesOnALineOfItsOwn) {
    EXPECT_EQ(press_messages::WithDetail("Lead.", "QV5318: detail"), "Lead.\nQV5318: detail");
    // An empty detail adds no line break, so the field does not end in a blank line.
    EXPECT_EQ(press_messages::WithDetail("Lead.", ""), "Lead.");
}

// docs/messages.md and the manual list every lead as the field shows it, for a press that
// delivered 5 readings or found channel 104 over range.
TEST(PressMessages, TheDocumentAndTheManualListEveryLead) {
    const press_messages::Facts example{5, {104}};
    // Indexed by the value of Press, so the order here must follow the enumerators: Initialize
    // Device at 0, Setup Scan at 1, Start Scan at 2.
    const char* const buttons[] = {"Initialize Device", "Setup Scan", "Start Scan"};
    std::vector<std::string> documented;
    std::vector<std::string> manual;
    for (const press_messages::Wording& wording : Catalogue()) {
        const std::string lead = Lead(wording.press, wording.cause, example);
        documented.push_back(std::string("| ") + buttons[static_cast<int>(wording.press)] + " | " +
                             lead + " |");
        manual.push_back(lead);
    }

    std::istringstream doc(protocol_doc::ReadSourceFile(PYROVA_MESSAGES_DOC));
    std::string line;
    // Reads up to and including the heading. If the heading is gone the stream runs out, rows
    // stays empty and the comparison below fails instead of passing unnoticed.
    while (std::getline(doc, line) && line != "## In Pyrova's status field") {
    }
    std::vector<std::string> rows;
    // rfind with position 0 only matches at the start of the line, so the section ends at the next
    // heading of the same level.
    while (std::getline(doc, line) && line.rfind("## ", 0) != 0) {
        // Keeps table rows and leaves out the column titles. A separator written as |---| has no
        // space after its first bar, so it is not taken for a row.
        if (line.rfind("| ", 0) == 0 && line != "| Button | The field says first |") {
            rows.push_back(line);
        }
    }
    // Comparing whole vectors checks the order and the number of rows too, so a new, moved or
    // removed catalogue entry needs the same change in the document.
    EXPECT_EQ(rows, documented);

    // Under .SH MESSAGES each lead is the line after its bullet.
    std::istringstream page(protocol_doc::ReadSourceFile(PYROVA_MAN_PAGE));
    while (std::getline(page, line) && line != ".SH MESSAGES") {
    }
    std::vector<std::string> items;
    bool bullet = false;
    while (std::getline(page, line) && line.rfind(".SH ", 0) != 0) {
        if (bullet) {
            items.push_back(line);
        }
        // Set after the line has been used, so the flag speaks about the previous line: the bullet
        // itself is not collected, only the one line that follows it.
        bullet = line == ".IP \\(bu 3";
    }
    EXPECT_EQ(items, manual);
}

} // namespace
