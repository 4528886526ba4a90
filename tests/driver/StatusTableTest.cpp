#include "StatusTable.h"

#include "Operations.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Every code the interface header defines.
const ViStatus kHeaderCodes[] = {
    VI_SUCCESS,
    VI_ERROR_INV_OBJECT,
    VI_ERROR_RSRC_NFOUND,
    VI_ERROR_INV_RSRC_NAME,
    VI_ERROR_TMO,
    VI_ERROR_IO,
    VI_ERROR_RSRC_BUSY,
    VI_ERROR_CONN_LOST,
    IVI_ERROR_INSTRUMENT_STATUS,
    IVI_ERROR_INVALID_ATTRIBUTE,
    IVI_ERROR_INVALID_VALUE,
    IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED,
    IVI_ERROR_NOT_INITIALIZED,
    IVI_ERROR_UNKNOWN_CHANNEL_NAME,
    IVI_ERROR_MISSING_OPTION_NAME,
    IVI_ERROR_MISSING_OPTION_VALUE,
    IVI_ERROR_BAD_OPTION_NAME,
    IVI_ERROR_BAD_OPTION_VALUE,
    IVI_ERROR_NULL_POINTER,
    IVI_ERROR_UNEXPECTED_RESPONSE,
    IVI_ERROR_ID_QUERY_FAILED,
    IVI_ERROR_RESET_FAILED,
    IVI_ERROR_RESOURCE_UNKNOWN,
    IVIDMM_ERROR_MAX_TIME_EXCEEDED,
    IVI_WARN_NSUP_ID_QUERY,
    IVI_WARN_NSUP_RESET,
    IVIDMM_WARN_OVER_RANGE,
    QV5318_ERROR_ATTRIBUTE_TYPE_MISMATCH,
    QV5318_ERROR_INTERNAL,
};

TEST(StatusTable, HoldsEveryCodeOnceWithAText) {
    std::set<ViStatus> codes;
    for (const auto& info : qv5318::AllStatuses()) {
        EXPECT_TRUE(codes.insert(info.code).second) << info.name << " is listed twice";
        ASSERT_NE(info.text, nullptr) << info.name;
        EXPECT_GT(std::strlen(info.text), 0u) << info.name;
        // With the component prefix the text still fits the caller's buffer.
        EXPECT_LE(std::strlen("QV5318: ") + std::strlen(info.text), 255u) << info.name;
    }
    for (const ViStatus code : kHeaderCodes) {
        EXPECT_NE(qv5318::FindStatus(code), nullptr) << std::hex << code;
    }
}

TEST(StatusTable, StandardCodesKeepStandardTexts) {
    EXPECT_EQ(qv5318::StatusText(VI_ERROR_TMO), "Timeout expired before operation completed.");
    EXPECT_EQ(qv5318::StatusText(IVIDMM_WARN_OVER_RANGE), "Over range");
    EXPECT_STREQ(qv5318::FindStatus(IVI_ERROR_BAD_OPTION_VALUE)->name,
                 "IVI_ERROR_BAD_OPTION_VALUE");
}

TEST(StatusTable, DriverCodesUseTheInstrumentSpecificBase) {
    for (const ViStatus code : {QV5318_ERROR_ATTRIBUTE_TYPE_MISMATCH, QV5318_ERROR_INTERNAL}) {
        EXPECT_EQ(static_cast<std::uint32_t>(code) & 0xFFFFF000u, 0xBFFA4000u);
    }
}

std::string Message(ViSession session, ViStatus status, ViStatus* result = nullptr) {
    char buffer[QV5318_ERROR_MESSAGE_SIZE + 16];
    std::memset(buffer, 'X', sizeof buffer);
    const ViStatus returned = qv5318::ErrorMessage(session, status, buffer);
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
    ViStatus result = -1;
    EXPECT_EQ(Message(VI_NULL, VI_SUCCESS, &result), "QV5318: Operation completed successfully.");
    EXPECT_EQ(result, VI_SUCCESS);
    for (const auto& info : qv5318::AllStatuses()) {
        EXPECT_EQ(Message(VI_NULL, info.code).rfind("QV5318: " + std::string(info.text), 0), 0u)
            << info.name;
    }
}

TEST(ErrorMessage, NamesAnUnknownCodeInHex) {
    EXPECT_EQ(Message(VI_NULL, static_cast<ViStatus>(0xBFFA9999)),
              "QV5318: Unknown status code 0xBFFA9999 (-1074095719).");
}

TEST(ErrorMessage, WritesTheTextForAnInvalidSessionButSaysSo) {
    ViStatus result = VI_SUCCESS;
    EXPECT_EQ(Message(0x7FFFFFF0, VI_ERROR_TMO, &result).rfind("QV5318: Timeout", 0), 0u);
    EXPECT_EQ(result, VI_ERROR_INV_OBJECT);
    EXPECT_EQ(qv5318::ErrorMessage(VI_NULL, VI_SUCCESS, nullptr), IVI_ERROR_NULL_POINTER);
}

TEST(ErrorMessage, AddsTheDetailOfTheThreadsLastFailureAndCutsItToFit) {
    // A failing open leaves its detail with the thread: there is no session to hold it.
    ViSession session = 1234;
    ASSERT_EQ(qv5318::InitWithOptions("COM1", VI_TRUE, VI_TRUE, "", &session),
              VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(session, VI_NULL);
    const std::string message = Message(VI_NULL, VI_ERROR_INV_RSRC_NAME);
    EXPECT_NE(message.find("\"COM1\""), std::string::npos) << message;
    EXPECT_NE(message.find("ASRLn::INSTR"), std::string::npos) << message;
    // The detail belongs to that status only.
    EXPECT_EQ(Message(VI_NULL, VI_ERROR_TMO), "QV5318: " + qv5318::StatusText(VI_ERROR_TMO));

    // A device path too long for the buffer is cut, visibly.
    const std::string device = "/nonexistent/" + std::string(400, 'y');
    ASSERT_EQ(::setenv("QV5318_ASRL77", device.c_str(), 1), 0);
    ASSERT_EQ(qv5318::InitWithOptions("ASRL77::INSTR", VI_TRUE, VI_TRUE, "", &session),
              VI_ERROR_RSRC_NFOUND);
    ::unsetenv("QV5318_ASRL77");
    const std::string cut = Message(VI_NULL, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_NE(cut.find("/nonexistent/yyy"), std::string::npos);
}

} // namespace
