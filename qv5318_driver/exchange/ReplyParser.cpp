#include "ReplyParser.h"

#include "NumberText.h"

#include <cmath>
#include <limits>

namespace qv5318 {

std::vector<std::string_view> SplitResponseFields(std::string_view reply) {
    std::vector<std::string_view> fields;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        if (reply[i] == '"') {
            quoted = !quoted; // a doubled quote inside a string toggles twice
        } else if (reply[i] == ';' && !quoted) {
            fields.push_back(reply.substr(start, i - start));
            start = i + 1;
        }
    }
    fields.push_back(reply.substr(start));
    return fields;
}

std::optional<InstrumentError> ParseErrorField(std::string_view field) {
    field = TrimBlanks(field);
    const std::size_t comma = field.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> code = ParseInt(field.substr(0, comma));
    const std::string_view quoted = TrimBlanks(field.substr(comma + 1));
    if (!code || *code < std::numeric_limits<int>::min() ||
        *code > std::numeric_limits<int>::max() || quoted.size() < 2 || quoted.front() != '"' ||
        quoted.back() != '"') {
        return std::nullopt;
    }
    InstrumentError error;
    error.code = static_cast<int>(*code);
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        error.text += inner[i];
        if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') {
            ++i; // SCPI doubles a quote inside a string
        }
    }
    return error;
}

ReadingsParse ParseReadings(std::string_view field, std::span<double> out) {
    ReadingsParse result;
    if (TrimBlanks(field).empty()) {
        return result;
    }
    std::size_t start = 0;
    for (std::size_t index = 0;; ++index) {
        const std::size_t comma = field.find(',', start);
        const std::string_view text =
            field.substr(start, comma == std::string_view::npos ? field.npos : comma - start);
        const std::optional<double> value = ParseReal(text);
        if (!value) {
            result.garbage = true;
            result.badField = index;
            result.badText = text;
            return result;
        }
        if (result.stored < out.size()) {
            if (std::fabs(*value) >= kOverRangeReading) {
                out[result.stored++] = std::numeric_limits<double>::quiet_NaN();
                result.overRange = true;
            } else {
                out[result.stored++] = *value;
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return result;
}

std::string ReadingForm(std::string_view reading) {
    std::string form;
    for (const char c : TrimBlanks(reading)) {
        if (c >= '0' && c <= '9') {
            form += 'd';
        } else if (c == '+' || c == '-') {
            form += 's';
        } else if (c == 'e' || c == 'E') {
            form += 'E';
        } else {
            form += c;
        }
    }
    return form;
}

std::optional<std::string> CommonReadingForm(std::string_view field) {
    std::optional<std::string> common;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = field.find(',', start);
        const std::string form = ReadingForm(
            field.substr(start, comma == std::string_view::npos ? field.npos : comma - start));
        if (common && *common != form) {
            return std::nullopt;
        }
        common = form;
        if (comma == std::string_view::npos) {
            return common;
        }
        start = comma + 1;
    }
}

} // namespace qv5318
