/*
 * Turns the option string of a session into an Options value, or into a status with a detail that
 * quotes the offending text. ParseOptions walks the comma-separated name=value entries and sets
 * one flag for each, until DriverSetup hands the remaining text to ParseDriverSetup together with
 * the flags set so far. The first bad entry ends parsing, and the failure carries default options
 * rather than those half filled in.
 */
#include "Options.h"

#include "DetailText.h"
#include "NumberText.h"

#include <array>
#include <optional>

namespace qv5318 {
namespace {

enum class Name {
    RangeCheck,
    QueryInstrStatus,
    Cache,
    Simulate,
    RecordCoercions,
    InterchangeCheck,
    DriverSetup
};

struct NamedOption {
    const char* text;
    Name name;
};

// FindName knows an option only through this table. A new flag needs an enumerator, an entry here
// and a case in FlagOf.
constexpr std::array kNames{
    NamedOption{"RangeCheck", Name::RangeCheck},
    NamedOption{"QueryInstrStatus", Name::QueryInstrStatus},
    NamedOption{"Cache", Name::Cache},
    NamedOption{"Simulate", Name::Simulate},
    NamedOption{"RecordCoercions", Name::RecordCoercions},
    NamedOption{"InterchangeCheck", Name::InterchangeCheck},
    NamedOption{"DriverSetup", Name::DriverSetup},
};

std::optional<Name> FindName(std::string_view text) {
    for (const NamedOption& option : kNames) {
        if (EqualsIgnoringCase(text, option.text)) {
            return option.name;
        }
    }
    return std::nullopt;
}

// The empty result means the text is no boolean at all, which callers must tell apart from a
// parsed false.
std::optional<bool> ParseBoolean(std::string_view text) {
    for (const char* yes : {"1", "true", "VI_TRUE"}) {
        if (EqualsIgnoringCase(text, yes)) {
            return true;
        }
    }
    for (const char* no : {"0", "false", "VI_FALSE"}) {
        if (EqualsIgnoringCase(text, no)) {
            return false;
        }
    }
    return std::nullopt;
}

// Returns a reference into the caller's options, so assigning to the result sets the flag.
// DriverSetup has no flag of its own and must be handled before this is called, as ParseOptions
// does.
bool& FlagOf(Options& options, Name name) {
    switch (name) {
    case Name::RangeCheck:
        return options.rangeCheck;
    case Name::QueryInstrStatus:
        return options.queryInstrStatus;
    case Name::Cache:
        return options.cache;
    case Name::Simulate:
        return options.simulate;
    case Name::RecordCoercions:
        return options.recordCoercions;
    case Name::InterchangeCheck:
    case Name::DriverSetup:
        break;
    }
    return options.interchangeCheck;
}

OptionsParse Failure(ViStatus status, std::string detail) {
    return OptionsParse{{status, std::move(detail)}, {}};
}

OptionsParse Parsed(const Options& options) {
    return OptionsParse{{}, options};
}

} // namespace

OptionsParse ParseOptions(std::string_view text) {
    Options options;
    if (TrimBlanks(text).empty()) {
        return Parsed(options);
    }
    std::size_t position = 0;
    while (true) {
        const std::size_t comma = text.find(',', position);
        const std::string_view entry =
            text.substr(position, comma == std::string_view::npos ? text.npos : comma - position);
        // The entry is left untrimmed so that this index can be added to position later. Without
        // an equals sign the index is npos, and the substr below takes the whole entry as the
        // name. A trailing comma leaves an empty last entry, which fails for want of a name.
        const std::size_t equals = entry.find('=');
        const std::string_view nameText = TrimBlanks(entry.substr(0, equals));
        if (nameText.empty()) {
            return Failure(IVI_ERROR_MISSING_OPTION_NAME,
                           "Option string entry " + Quoted(TrimBlanks(entry)) + " has no name.");
        }
        const std::optional<Name> name = FindName(nameText);
        if (!name) {
            return Failure(IVI_ERROR_BAD_OPTION_NAME,
                           "Option " + Quoted(nameText) +
                               " is unknown; known: RangeCheck, QueryInstrStatus, Cache, "
                               "Simulate, RecordCoercions, InterchangeCheck, DriverSetup.");
        }
        if (equals == std::string_view::npos) {
            return Failure(IVI_ERROR_MISSING_OPTION_VALUE,
                           "Option " + Quoted(nameText) + " has no \"=value\".");
        }
        // DriverSetup has to come last: in "DriverSetup=Timeout=500,Cache=0" the Cache entry
        // reaches ParseDriverSetup and is refused there as unknown.
        if (*name == Name::DriverSetup) {
            // DriverSetup owns the rest of the string, commas included.
            const std::string_view rest = text.substr(position + equals + 1);
            if (TrimBlanks(rest).empty()) {
                return Failure(IVI_ERROR_MISSING_OPTION_VALUE,
                               "Option " + Quoted(nameText) + " has no value.");
            }
            return ParseDriverSetup(rest, options);
        }
        const std::string_view valueText = TrimBlanks(entry.substr(equals + 1));
        if (valueText.empty()) {
            return Failure(IVI_ERROR_MISSING_OPTION_VALUE,
                           "Option " + Quoted(nameText) + " has no value.");
        }
        const std::optional<bool> value = ParseBoolean(valueText);
        if (!value) {
            return Failure(IVI_ERROR_BAD_OPTION_VALUE, "Option " + Quoted(nameText) +
                                                           " takes 1, 0, true, false, VI_TRUE or "
                                                           "VI_FALSE, not " +
                                                           Quoted(valueText) + ".");
        }
        // A repeated option overwrites the earlier value, so the last one counts.
        FlagOf(options, *name) = *value;
        if (comma == std::string_view::npos) {
            break;
        }
        position = comma + 1;
    }
    return Parsed(options);
}

// Works on its own copy of the options and returns it with the timeout filled in. Blank text gives
// the options back unchanged.
OptionsParse ParseDriverSetup(std::string_view text, Options options) {
    std::size_t position = 0;
    while (position <= text.size()) {
        const std::size_t separator = text.find_first_of(";,", position);
        const std::string_view entry = TrimBlanks(text.substr(
            position, separator == std::string_view::npos ? text.npos : separator - position));
        // Moves on before the entry is examined, so the continue below can't loop forever. After
        // the last entry, size() + 1 ends the loop; a separator at the very end leaves position at
        // size(), which allows one more pass over an empty entry.
        position = separator == std::string_view::npos ? text.size() + 1 : separator + 1;
        // Empty entries are skipped here, unlike in ParseOptions: "Timeout=500;;Timeout=800" is
        // accepted and ends with 800.
        if (entry.empty()) {
            continue;
        }
        const std::size_t equals = entry.find('=');
        const std::string_view key = TrimBlanks(entry.substr(0, equals));
        if (!EqualsIgnoringCase(key, "Timeout")) {
            return Failure(IVI_ERROR_BAD_OPTION_VALUE, "DriverSetup entry " + Quoted(entry) +
                                                           " is unknown; known: Timeout=<ms>.");
        }
        const std::string_view value = equals == std::string_view::npos
                                           ? std::string_view{}
                                           : TrimBlanks(entry.substr(equals + 1));
        if (value.empty()) {
            return Failure(IVI_ERROR_MISSING_OPTION_VALUE,
                           "DriverSetup entry " + Quoted(entry) + " needs Timeout=<ms>.");
        }
        const std::optional<std::int64_t> ms = ParseInt(value);
        // The range is checked on the 64-bit value, before the cast to int below could cut it
        // short.
        if (!ms || *ms < 1 || *ms > kMaxTimeoutMs) {
            return Failure(IVI_ERROR_BAD_OPTION_VALUE,
                           "DriverSetup Timeout takes 1 to 3600000 ms, not " + Quoted(value) + ".");
        }
        options.driverSetup.timeoutMs = static_cast<int>(*ms);
        // Records that the timeout was asked for, because opening a line prefers a given timeout
        // to the port's own, and the number alone couldn't show that when it equals the default.
        options.driverSetup.timeoutGiven = true;
    }
    return Parsed(options);
}

} // namespace qv5318
