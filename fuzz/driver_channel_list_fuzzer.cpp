// The driver's channel list parser on arbitrary bytes: an accepted list names card channels,
// each once, and its canonical text parses back to the same set.
#include "ChannelList.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qv5318::ChannelListParse parsed = qv5318::ParseChannelList(text);
    if (!parsed.Ok()) {
        FUZZ_CHECK(parsed.status == IVI_ERROR_UNKNOWN_CHANNEL_NAME && !parsed.detail.empty());
        return 0;
    }
    const std::vector<int>& channels = parsed.set.channels;
    FUZZ_CHECK(!channels.empty());
    FUZZ_CHECK(channels.size() <= qv5318::kLastCardChannel - qv5318::kFirstCardChannel + 1);
    std::vector<int> sorted = channels;
    std::sort(sorted.begin(), sorted.end());
    FUZZ_CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    FUZZ_CHECK(sorted.front() >= qv5318::kFirstCardChannel &&
               sorted.back() <= qv5318::kLastCardChannel);

    const qv5318::ChannelListParse reparsed = qv5318::ParseChannelList(parsed.set.text);
    FUZZ_CHECK(reparsed.Ok() && reparsed.set == parsed.set);
    return 0;
}
