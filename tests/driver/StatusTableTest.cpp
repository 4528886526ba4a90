// The status codes: QV5318.h defines them, StatusTable.cpp gives each its text, and the table in
// docs/driver.md documents both. Each of the three is read here and held to the other two.
#include "StatusTable.h"

#include "Messages.h"
#include "SourceText.h"

#include <QV5318.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

using protocol_doc::ReadSourceFile;

// "#define NAME ((ViStatus)0x...)" in the interface header: name → code.
std::map<std::string, ViStatus> HeaderCodes() {
    const std::string header = ReadSourceFile(PYROVA_DRIVER_HEADER);
    const std::regex define(R"(#define (\w+) \(\(ViStatus\)(0x[0-9A-Fa-f]+|0)\))");
    std::map<std::string, ViStatus> codes;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), define);
         it != std::sregex_iterator(); ++it) {
        const auto code = static_cast<std::uint32_t>(std::stoul((*it)[2].str(), nullptr, 16));
        EXPECT_TRUE(codes.emplace((*it)[1].str(), static_cast<ViStatus>(code)).second)
            << (*it)[1].str() << " is defined twice";
    }
    return codes;
}

struct DocumentedStatus {
    ViStatus code;
    std::string text;
};

// The rows "| `NAME` | 0x... | text | when |" under "## Statuses" in docs/driver.md.
std::map<std::string, DocumentedStatus> DocumentedStatuses() {
    std::istringstream doc(ReadSourceFile(PYROVA_DRIVER_DOC));
    std::string line;
    while (std::getline(doc, line) && line != "## Statuses") {
    }
    const std::regex row(R"(^\| `(\w+)` \| (0x[0-9A-F]{8}) \| ([^|]+) \| [^|]+ \|$)");
    std::map<std::string, DocumentedStatus> statuses;
    while (std::getline(doc, line) && line.rfind("## ", 0) != 0) {
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            const auto code = static_cast<std::uint32_t>(std::stoul(match[2].str(), nullptr, 16));
            EXPECT_TRUE(statuses
                            .emplace(match[1].str(),
                                     DocumentedStatus{static_cast<ViStatus>(code), match[3].str()})
                            .second)
                << match[1].str() << " is documented twice";
        } else {
            EXPECT_TRUE(line.empty() || line.rfind("| `", 0) != 0)
                << "a status row of docs/driver.md that does not read: " << line;
        }
    }
    EXPECT_FALSE(statuses.empty()) << "no status rows under \"## Statuses\" in docs/driver.md";
    return statuses;
}

TEST(StatusTable, HeaderTableAndDocsListTheSameCodesAndTexts) {
    const auto header = HeaderCodes();
    const auto documented = DocumentedStatuses();
    std::set<std::string> inTable;
    for (const auto& info : qv5318::AllStatuses()) {
        EXPECT_TRUE(inTable.insert(info.name).second) << info.name << " is in the table twice";
        const auto defined = header.find(info.name);
        ASSERT_NE(defined, header.end()) << info.name << " is in the table, not in QV5318.h";
        EXPECT_EQ(info.code, defined->second) << info.name;
        const auto doc = documented.find(info.name);
        ASSERT_NE(doc, documented.end()) << info.name << " is not in docs/driver.md";
        EXPECT_EQ(doc->second.code, defined->second) << info.name;
        EXPECT_EQ(info.text, doc->second.text) << info.name;
        // With the component prefix the text still fits the caller's buffer.
        EXPECT_LT(std::strlen("QV5318: ") + std::strlen(info.text), std::size_t{255}) << info.name;
    }
    for (const auto& [name, code] : header) {
        EXPECT_TRUE(inTable.count(name)) << name << " is defined in QV5318.h but has no text";
    }
    for (const auto& [name, status] : documented) {
        EXPECT_TRUE(inTable.count(name)) << name << " is documented but unknown to the driver";
    }
}

TEST(StatusTable, ErrorsAreNegativeWarningsPositiveAndDriverCodesUseTheirBase) {
    for (const auto& info : qv5318::AllStatuses()) {
        const std::string name = info.name;
        if (name.find("_ERROR_") != std::string::npos) {
            EXPECT_LT(info.code, 0) << name;
        } else if (name.find("_WARN_") != std::string::npos) {
            EXPECT_GT(info.code, 0) << name;
        }
        if (name.rfind("QV5318_", 0) == 0) {
            EXPECT_EQ(static_cast<std::uint32_t>(info.code) & 0xFFFFF000u, 0xBFFA4000u) << name;
        }
    }
}

std::string Message(ViSession session, ViStatus status, ViStatus* result = nullptr) {
    char buffer[QV5318_ERROR_MESSAGE_SIZE + 16];
    std::memset(buffer, 'X', sizeof buffer);
    const ViStatus returned = QV5318_error_message(session, status, buffer);
    if (result) {
        *result = returned;
    }
    // Nothing written past the 256 characters the caller provides.
    for (std::size_t i = QV5318_ERROR_MESSAGE_SIZE; i < sizeof buffer; ++i) {
        EXPECT_EQ(buffer[i], 'X');
    }
    const void* terminator = std::memchr(buffer, '\0', QV5318_ERROR_MESSAGE_SIZE);
    EXPECT_NE(terminator, nullptr);
    return terminator ? std::string(buffer) : std::string();
}

TEST(ErrorMessage, PrefixesTheComponentAndAcceptsVINull) {
    // On a thread of its own, which has no failure on record whatever ran before.
    std::thread([] {
        ViStatus result = -1;
        EXPECT_EQ(Message(VI_NULL, VI_SUCCESS, &result),
                  "QV5318: Operation completed successfully.");
        EXPECT_EQ(result, VI_SUCCESS);
        // A status with plain words opens with them; the standard text leads only for a
        // wrong call, which speaks to the program's author.
        for (const auto& [name, status] : DocumentedStatuses()) {
            const qv5318::CauseWording* plain = qv5318::PlainWordingOf(status.code);
            EXPECT_EQ(Message(VI_NULL, status.code),
                      "QV5318: " +
                          (plain ? std::string(plain->happened) + " " + plain->todo : status.text))
                << name;
        }
    }).join();
}

TEST(ErrorMessage, NamesAnUnknownCodeInHex) {
    EXPECT_EQ(Message(VI_NULL, static_cast<ViStatus>(0xBFFA9999)),
              "QV5318: Unknown status code 0xBFFA9999 (-1074095719).");
}

TEST(ErrorMessage, WritesTheTextForAnInvalidSessionButSaysSo) {
    // A call on no session leaves its detail with the thread; an earlier test's timed-out open
    // would give this message its detail. A failure of another status first: no detail of a TMO.
    ViSession none = VI_NULL;
    ASSERT_EQ(QV5318_InitWithOptions("COM1", VI_TRUE, VI_TRUE, "", &none), VI_ERROR_INV_RSRC_NAME);
    ViStatus result = VI_SUCCESS;
    EXPECT_EQ(Message(0x7FFFFFF0, VI_ERROR_TMO, &result)
                  .rfind("QV5318: The instrument did not answer in time.", 0),
              0u);
    EXPECT_EQ(result, VI_ERROR_INV_OBJECT);
    EXPECT_EQ(QV5318_error_message(VI_NULL, VI_SUCCESS, nullptr), IVI_ERROR_NULL_POINTER);
}

TEST(ErrorMessage, AddsTheDetailOfTheThreadsLastFailureAndCutsItToFit) {
    // A failing open leaves its detail with the thread: there is no session to hold it.
    ViSession session = 1234;
    ASSERT_EQ(QV5318_InitWithOptions("COM1", VI_TRUE, VI_TRUE, "", &session),
              VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(session, VI_NULL);
    const std::string message = Message(VI_NULL, VI_ERROR_INV_RSRC_NAME);
    EXPECT_NE(message.find("\"COM1\""), std::string::npos) << message;
    EXPECT_NE(message.find("ASRLn::INSTR"), std::string::npos) << message;
    // The detail belongs to that status only.
    EXPECT_EQ(Message(VI_NULL, VI_ERROR_TMO), "QV5318: The instrument did not answer in time. "
                                              "Check that it is on and connected, then try again.");

    // A device path too long for the message is shortened in its middle; the reason stays. A
    // path too long to name a file, or a directory, is no device either: never "unknown I/O".
    struct PathCase {
        std::string device;
        std::string reason;
    };
    for (const PathCase& c :
         {PathCase{"/nonexistent/" + std::string(400, 'y') + "/tty0", "does not exist."},
          PathCase{"/tmp/" + std::string(5000, 'z'), "cannot be a device"},
          PathCase{"/tmp", "is a directory."}}) {
        ASSERT_EQ(::setenv("QV5318_ASRL77", c.device.c_str(), 1), 0);
        ASSERT_EQ(QV5318_InitWithOptions("ASRL77::INSTR", VI_TRUE, VI_TRUE, "", &session),
                  VI_ERROR_RSRC_NFOUND);
        ::unsetenv("QV5318_ASRL77");
        const std::string text = Message(VI_NULL, VI_ERROR_RSRC_NFOUND);
        EXPECT_LE(text.size(), 255u);
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(text.find(c.device.substr(0, 16)), std::string::npos) << text;
        EXPECT_NE(text.find(c.device.substr(c.device.size() - 4)), std::string::npos) << text;
    }
}

} // namespace
