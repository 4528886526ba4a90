#include "ChannelList.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using qv5318::ParseChannelList;

struct ValidCase {
    const char* text;
    const char* canonical;
    std::vector<int> channels;
};

class ValidChannelLists : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidChannelLists, KeepOrderAndGetOneCanonicalForm) {
    const auto parsed = ParseChannelList(GetParam().text);
    ASSERT_TRUE(parsed.Ok()) << GetParam().text << ": " << parsed.detail;
    EXPECT_EQ(parsed.set.text, GetParam().canonical);
    EXPECT_EQ(parsed.set.channels, GetParam().channels);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValidChannelLists,
    testing::Values(
        ValidCase{"101:110", "101:110", {101, 102, 103, 104, 105, 106, 107, 108, 109, 110}},
        ValidCase{"101,103,105:108", "101,103,105:108", {101, 103, 105, 106, 107, 108}},
        ValidCase{"101,102,103", "101:103", {101, 102, 103}}, ValidCase{" 140 ", "140", {140}},
        ValidCase{"105 : 106, 101", "105:106,101", {105, 106, 101}},
        ValidCase{"110,101", "110,101", {110, 101}}, ValidCase{"101:101", "101", {101}}));

class InvalidChannelLists : public testing::TestWithParam<const char*> {};

TEST_P(InvalidChannelLists, AreRejectedWithAReason) {
    const auto parsed = ParseChannelList(GetParam());
    EXPECT_EQ(parsed.status, IVI_ERROR_UNKNOWN_CHANNEL_NAME) << GetParam();
    EXPECT_FALSE(parsed.detail.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, InvalidChannelLists,
                         testing::Values("", " ", "100", "141", "100:110", "101:141", "110:101",
                                         "101,,102", "101,", ",101", "101:", ":110", "101:105:110",
                                         "101,101", "101:105,103", "abc", "10a", "(@101:110)",
                                         "1e2", "+101", "0101", "201"));

TEST(ChannelLists, AllChannelsIsTheWholeCard) {
    EXPECT_EQ(qv5318::AllChannels().text, "101:140");
    EXPECT_EQ(qv5318::AllChannels().channels.size(), 40u);
}

} // namespace
