// The driver's message catalogue: one wording per cause, in the order what happened, what to do,
// the detail; and docs/messages.md, which lists it.
#include "Messages.h"

#include "DetailText.h"
#include "SourceText.h"
#include "StatusTable.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace {

using qv5318::Cause;

constexpr int kCauses = static_cast<int>(Cause::NotConfirmedAsQV5318) + 1;

TEST(Messages, EachCauseHasOneWordingOfTwoSentencesAndADocumentedStatus) {
    std::set<int> seen;
    std::set<std::string> happened;
    for (const qv5318::CauseWording& wording : qv5318::MessageCatalogue()) {
        SCOPED_TRACE(wording.happened);
        EXPECT_TRUE(seen.insert(static_cast<int>(wording.cause)).second) << "worded twice";
        EXPECT_EQ(&qv5318::WordingOf(wording.cause), &wording);
        EXPECT_NE(qv5318::FindStatus(wording.status), nullptr) << "a status without a text";
        const std::string what = wording.happened;
        const std::string todo = wording.todo;
        EXPECT_EQ(what.back(), '.');
        EXPECT_TRUE(todo.back() == '.' || todo.back() == ':') << todo;
        // The detail needs the rest of the 255 characters.
        EXPECT_LE(what.size() + 1 + todo.size(), 110u);
        happened.insert(what);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), kCauses) << "a cause without its words";
    // A message tells its cause by how it begins: no cause's words begin another's.
    for (const std::string& a : happened) {
        for (const std::string& b : happened) {
            EXPECT_TRUE(a == b || b.rfind(a, 0) != 0) << a << " begins " << b;
        }
    }
}

// A text no cause worded opens with its status's plain words: never a cause that only shares the
// status with others, and every status a user can meet has them.
TEST(Messages, AStatusAloneHasPlainWordsOfItsOwnMeaning) {
    const std::pair<ViStatus, Cause> cases[] = {
        {VI_ERROR_RSRC_NFOUND, Cause::PortNotOpened},
        {VI_ERROR_INV_RSRC_NAME, Cause::BadResourceName},
        {VI_ERROR_RSRC_BUSY, Cause::PortNotHad},
        {VI_ERROR_IO, Cause::PortFailed},
        {VI_ERROR_TMO, Cause::NoAnswerInTime},
        {IVIDMM_ERROR_MAX_TIME_EXCEEDED, Cause::ScanNotFinished},
        {IVI_ERROR_UNEXPECTED_RESPONSE, Cause::GarbledAnswer},
        {IVI_ERROR_ID_QUERY_FAILED, Cause::NotConfirmedAsQV5318},
        {IVI_ERROR_RESET_FAILED, Cause::ResetNotConfirmed},
        {VI_ERROR_CONN_LOST, Cause::LostConnection},
        {IVI_ERROR_INSTRUMENT_STATUS, Cause::InstrumentError},
        {IVIDMM_WARN_OVER_RANGE, Cause::OverRange},
        {VI_ERROR_INV_OBJECT, Cause::NoSession},
    };
    for (const auto& [status, cause] : cases) {
        const qv5318::CauseWording* plain = qv5318::PlainWordingOf(status);
        ASSERT_NE(plain, nullptr) << status;
        EXPECT_EQ(plain->cause, cause) << status;
        EXPECT_EQ(plain->status, status) << "a status told as another's cause";
    }
    // A wrong call speaks to the program's author: its status's own text stays.
    EXPECT_EQ(qv5318::PlainWordingOf(IVI_ERROR_INVALID_VALUE), nullptr);
    EXPECT_EQ(qv5318::PlainWordingOf(VI_SUCCESS), nullptr);
}

TEST(Messages, AMessageSaysWhatHappenedThenWhatToDoThenTheDetail) {
    const std::string detail =
        "No reply from /dev/ttyUSB0 at 9600 baud within 2273 ms to \"*IDN?\".";
    const std::string message = qv5318::Explain(Cause::NoAnswer, detail);
    EXPECT_EQ(message, "The instrument did not answer. Check that it is on and connected, at the "
                       "port's baud rate. " +
                           detail);
    const qv5318::Outcome outcome = qv5318::Explained(Cause::NoAnswer, detail);
    EXPECT_EQ(outcome.status, VI_ERROR_TMO);
    EXPECT_EQ(outcome.detail, message);
    EXPECT_TRUE(qv5318::IsExplained(message));
    EXPECT_FALSE(qv5318::IsExplained("QV5318_ConfigureFilter: count 0 is below 1."));

    // Advice of the failure's own stands in for the cause's.
    EXPECT_EQ(qv5318::Explain(Cause::NoPermission, "It is /dev/ttyUSB0.",
                              "Join group dialout, then log in again."),
              "You may not open the serial port. Join group dialout, then log in again. It is "
              "/dev/ttyUSB0.");

    // The detail alone, and the same detail told as another cause.
    EXPECT_EQ(qv5318::DetailOf(message), detail);
    EXPECT_EQ(qv5318::DetailOf("not a message of the catalogue"), "not a message of the catalogue");
    const std::string refused =
        qv5318::Explain(Cause::InstrumentError, "-221,\"Settings conflict\" for \"INIT\".");
    EXPECT_EQ(qv5318::Reword(refused, Cause::InstrumentError, Cause::ResetSettings),
              "The instrument refused: its settings are the reset's. Configure the measurement, "
              "then start again: -221,\"Settings conflict\" for \"INIT\".");
    EXPECT_EQ(qv5318::Reword(message, Cause::InstrumentError, Cause::ResetSettings), message);
}

// A long reply or command is quoted by its start and its end, its middle cut, so that how it
// ended (a line end, a last field) stays in the message; an escape is never split.
TEST(Messages, AQuotedTextIsCutInItsMiddle) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string quoted;
    };
    const Case cases[] = {
        {"QVLABS,QV5318,1,1.0", 48, "\"QVLABS,QV5318,1,1.0\""},
        {"", 10, "\"\""},
        {"0123456789", 10, "\"0123456789\""},
        {"0123456789ABCDEF", 10, "\"01234...BCDEF\""},
        {"\xFF\xFB\x03\xFF\xFB\x01\xFF\xFD"
         ",end",
         16, "\"\\xFF\\xFB...\\xFD,end\""},
        {"say \"hi\"\n", 48, "\"say \\x22hi\\x22\\x0A\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv5318::Quoted(c.text, c.max), c.quoted) << c.text;
    }
}

// The rows "| `STATUS` | what happened | what to do |" under "## From the driver".
TEST(Messages, TheDocumentListsEveryCauseWithItsWords) {
    std::istringstream doc(protocol_doc::ReadSourceFile(PYROVA_MESSAGES_DOC));
    std::string line;
    while (std::getline(doc, line) && line != "## From the driver") {
    }
    std::vector<std::string> rows;
    while (std::getline(doc, line) && line.rfind("## ", 0) != 0) {
        if (line.rfind("| `", 0) == 0) {
            rows.push_back(line);
        }
    }
    std::vector<std::string> expected;
    for (const qv5318::CauseWording& wording : qv5318::MessageCatalogue()) {
        expected.push_back(std::string("| `") + qv5318::FindStatus(wording.status)->name + "` | " +
                           wording.happened + " | " + wording.todo + " |");
    }
    EXPECT_EQ(rows, expected);
}

} // namespace
