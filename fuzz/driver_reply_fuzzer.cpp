// The driver's reply side on arbitrary bytes: the line buffer that cuts the serial stream into
// reply lines, the response field splitter, the error entry, identity and readings parsers and
// the locale-free number text, the check values that prove a reply its line's and the readings'
// number form.
//
// Input: byte 0 sets the line limit, bytes 1 to 3 the read sizes the stream arrives in, the rest
// is the stream.
#include "FuzzCheck.h"
#include "LineBuffer.h"
#include "NumberText.h"
#include "Proof.h"
#include "ReplyParser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string Joined(const std::vector<std::string_view>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += (i > 0 ? ";" : "");
        text += fields[i];
    }
    return text;
}

// A reply's check values: a match leaves the fields before them, and the reply is those fields
// and the values; the readings' form has one character per character of the trimmed reading.
void CheckProofAndForm(std::string_view reply, std::uint8_t value) {
    for (const qv5318::Proof& proof :
         {qv5318::Proof{{value}, false}, qv5318::Proof{{value, value / 2, 255 - value}, true}}) {
        const qv5318::ProofMatch match = qv5318::MatchProof(reply, proof);
        if (match.matched) {
            FUZZ_CHECK(reply.starts_with(match.rest));
            FUZZ_CHECK(match.rest.empty() || reply.size() > match.rest.size());
        }
    }
    const std::string form = qv5318::ReadingForm(reply);
    FUZZ_CHECK(form.size() == qv5318::TrimBlanks(reply).size());
    if (const std::optional<std::string> common = qv5318::CommonReadingForm(reply)) {
        FUZZ_CHECK(common->size() <= reply.size());
    }
}

// The C library's reading of a number ParseReal took, as the reference: the same double, with
// overflow (infinity) and underflow (zero or a subnormal) decided the same way.
void CheckAgainstStrtod(std::string_view text, double value) {
    const std::string copy(qv5318::TrimBlanks(text));
    char* end = nullptr;
    const double reference = std::strtod(copy.c_str(), &end);
    FUZZ_CHECK(end == copy.c_str() + copy.size());
    FUZZ_CHECK(std::memcmp(&reference, &value, sizeof value) == 0);
}

void CheckNumber(std::string_view text) {
    if (const std::optional<double> value = qv5318::ParseReal(text)) {
        FUZZ_CHECK(!std::isnan(*value));
        CheckAgainstStrtod(text, *value);
        if (std::isfinite(*value)) {
            FUZZ_CHECK(qv5318::ParseReal(qv5318::FormatReal(*value)) == *value);
        }
    }
    if (const std::optional<std::int64_t> value = qv5318::ParseInt(text)) {
        FUZZ_CHECK(qv5318::ParseInt(qv5318::FormatInt(*value)) == value);
    }
}

void CheckField(std::string_view field) {
    if (const std::optional<qv5318::InstrumentError> error = qv5318::ParseErrorField(field)) {
        FUZZ_CHECK(error->text.size() + 2 <= field.size());
    }
    if (const std::optional<qv5318::Identity> identity = qv5318::ParseIdentity(field)) {
        FUZZ_CHECK(identity->maker.size() + identity->model.size() + identity->serial.size() +
                       identity->firmware.size() + 3 <=
                   field.size());
    }
    static std::array<double, 800> storage;
    for (const std::size_t room : {std::size_t{0}, std::size_t{3}, storage.size()}) {
        const std::span<double> out(storage.data(), room);
        std::fill(out.begin(), out.end(), -1.0);
        const qv5318::ReadingsParse readings = qv5318::ParseReadings(field, out);
        FUZZ_CHECK(readings.stored <= room);
        if (readings.garbage) {
            // Every field before it was a number, stored while there was room.
            FUZZ_CHECK(readings.stored == std::min(readings.badField, room));
        }
        bool sawNan = false;
        for (std::size_t i = 0; i < readings.stored; ++i) {
            sawNan = sawNan || std::isnan(out[i]);
            FUZZ_CHECK(std::isnan(out[i]) || std::fabs(out[i]) < qv5318::kOverRangeReading);
        }
        FUZZ_CHECK(sawNan == readings.overRange);
        for (std::size_t i = readings.stored; i < room; ++i) {
            FUZZ_CHECK(out[i] == -1.0); // nothing past the stored readings is written
        }
    }
    CheckNumber(field);
}

struct Taken {
    bool tooLong;
    std::string line;
    bool operator==(const Taken&) const = default;
};

// What the line buffer must give when the stream arrives in reads of these sizes: each line
// whole, or TooLong when it is longer than the limit. A line that outgrows the limit before its
// LF has come is dropped so far (TooLong) and what follows is kept as a line of its own; bytes
// after an LF always start the next line.
std::vector<Taken> Expected(std::string_view stream, std::size_t limit,
                            const std::array<std::size_t, 3>& reads) {
    std::vector<Taken> expected;
    std::size_t keptFrom = 0; // where the bytes the buffer holds start
    std::size_t offset = 0;
    for (std::size_t n = 0; offset < stream.size(); ++n) {
        const std::size_t end = offset + std::min(reads[n % reads.size()], stream.size() - offset);
        for (std::size_t lf = stream.find('\n', offset); lf != std::string_view::npos && lf < end;
             lf = stream.find('\n', lf + 1)) {
            std::string_view line = stream.substr(keptFrom, lf - keptFrom);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            expected.push_back(line.size() > limit ? Taken{true, ""}
                                                   : Taken{false, std::string(line)});
            keptFrom = lf + 1;
        }
        if (end - keptFrom > limit) {
            expected.push_back({true, ""});
            keptFrom = end;
        }
        offset = end;
    }
    return expected;
}

void CheckLineBuffer(std::string_view stream, std::size_t limit,
                     const std::array<std::size_t, 3>& reads) {
    qv5318::LineBuffer buffer(limit);
    std::vector<Taken> taken;
    std::size_t offset = 0;
    for (std::size_t n = 0; offset < stream.size(); ++n) {
        const std::size_t count = std::min(reads[n % reads.size()], stream.size() - offset);
        buffer.Append(stream.substr(offset, count));
        offset += count;
        std::string line;
        while (true) {
            const qv5318::LineBuffer::Take take = buffer.NextLine(line);
            if (take == qv5318::LineBuffer::Take::NoLine) {
                break;
            }
            const bool tooLong = take == qv5318::LineBuffer::Take::TooLong;
            taken.push_back({tooLong, tooLong ? std::string() : line});
        }
    }
    FUZZ_CHECK(taken == Expected(stream, limit, reads));
    const std::size_t lastLf = stream.rfind('\n');
    const std::string_view tail = stream.substr(lastLf == std::string_view::npos ? 0 : lastLf + 1);
    FUZZ_CHECK(tail.ends_with(buffer.Pending()) && buffer.Pending().size() <= limit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::size_t limit = 1 + data[0] % 64;
    const std::array<std::size_t, 3> reads{1 + data[1] % 16u, 1 + data[2] % 16u,
                                           1 + data[3] % 128u};
    const std::string_view stream(reinterpret_cast<const char*>(data + 4), size - 4);

    CheckLineBuffer(stream, limit, reads);

    // Each line of the stream as a reply: splitting into fields loses nothing.
    std::size_t start = 0;
    while (start <= stream.size()) {
        const std::size_t lf = stream.find('\n', start);
        const std::string_view reply =
            stream.substr(start, lf == std::string_view::npos ? stream.npos : lf - start);
        const std::vector<std::string_view> fields = qv5318::SplitResponseFields(reply);
        FUZZ_CHECK(!fields.empty() && Joined(fields) == reply);
        for (const std::string_view field : fields) {
            CheckField(field);
        }
        CheckProofAndForm(reply, data[1]);
        if (lf == std::string_view::npos) {
            break;
        }
        start = lf + 1;
    }

    // Any double, written and read back, is the same double.
    if (stream.size() >= sizeof(double)) {
        double value = 0.0;
        std::memcpy(&value, stream.data(), sizeof value);
        if (std::isfinite(value)) {
            const std::string text = qv5318::FormatReal(value);
            FUZZ_CHECK(text.find(',') == std::string::npos);
            FUZZ_CHECK(qv5318::ParseReal(text) == (value == 0.0 ? 0.0 : value));
        }
    }
    return 0;
}
