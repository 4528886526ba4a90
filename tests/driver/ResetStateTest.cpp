// The driver's table of *RST values is held to the two other places that know them: the tables of
// docs/protocol.md and the simulated instrument right after *RST. A drift in any of the three
// fails here, before the cache could skip a setting the instrument does not hold.
#include "ResetState.h"

#include "Instrument.h"
#include "NumberText.h"

#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// "[SENSe:]TEMPerature:TCouple:RJUNction:TYPE" → "TEMP:TC:RJUN:TYPE": optional nodes dropped,
// each node's upper-case letters kept.
std::string ShortForm(std::string longForm) {
    longForm = std::regex_replace(longForm, std::regex(R"(\[[^\]]*\])"), "");
    std::string shortForm;
    for (const char c : longForm) {
        if (c == ':' || std::isupper(static_cast<unsigned char>(c)) ||
            std::isdigit(static_cast<unsigned char>(c))) {
            shortForm += c;
        }
    }
    return shortForm;
}

// Every "| `COMMAND ...` | values | *RST value |" row of docs/protocol.md: short header → value.
std::map<std::string, std::string> DocumentedResetValues() {
    std::ifstream doc(PYROVA_PROTOCOL_DOC);
    EXPECT_TRUE(doc) << "cannot read " << PYROVA_PROTOCOL_DOC;
    const std::regex row(R"(^\| `([^ `]+)[^`]*` \| [^|]* \| ([^|]*) \|$)");
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(doc, line)) {
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            std::string value = match[2].str();
            std::erase(value, '`');
            values[ShortForm(match[1].str())] = value;
        }
    }
    return values;
}

bool Same(std::string_view a, std::string_view b) {
    const auto asBoolean = [](std::string_view text) -> std::optional<double> {
        if (text == "ON") {
            return 1.0;
        }
        if (text == "OFF") {
            return 0.0;
        }
        return std::nullopt;
    };
    std::optional<double> x = qv5318::ParseReal(a);
    std::optional<double> y = qv5318::ParseReal(b);
    if (!x && y) {
        x = asBoolean(a);
    }
    if (x && !y) {
        y = asBoolean(b);
    }
    if (x && y) {
        return *x == *y;
    }
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The value the other two places write for an entry.
std::string_view Documented(const qv5318::ResetValue& reset) {
    return reset.documented.empty() ? reset.value : reset.documented;
}

TEST(ResetState, EveryValueIsTheOneDocsProtocolGivesForStarRst) {
    const auto documented = DocumentedResetValues();
    ASSERT_FALSE(documented.empty());
    for (const qv5318::ResetValue& reset : qv5318::ResetValues()) {
        const auto found = documented.find(std::string(reset.header));
        ASSERT_NE(found, documented.end()) << reset.header << " has no row in docs/protocol.md";
        EXPECT_TRUE(Same(Documented(reset), found->second))
            << reset.header << ": the driver holds " << Documented(reset)
            << ", docs/protocol.md says " << found->second;
    }
}

std::vector<std::string> Fields(std::string text) {
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    std::vector<std::string> fields;
    std::stringstream stream(text);
    for (std::string field; std::getline(stream, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

TEST(ResetState, EveryValueIsWhatTheSimulatedInstrumentHoldsAfterStarRst) {
    qvsim::Instrument instrument(qvsim::ScenarioConfig{}, {});
    // Away from the reset state first, so the reset has something to undo.
    instrument.Execute("FUNC TEMP;:TEMP:TC:TYPE K;:TEMP:NPLC 10;:UNIT:TEMP F;:TRIG:COUN 5;"
                       ":SAMP:COUN 7;:ROUT:TERM REAR;:DISP OFF;:TRIG:DEL 2",
                       qvsim::SimTime{});
    instrument.Execute("*RST", qvsim::SimTime{});
    for (const qv5318::ResetValue& reset : qv5318::ResetValues()) {
        const std::string query =
            std::string(reset.header) + "?" + (reset.perChannel ? " (@101:140)" : "");
        const std::vector<std::string> answers =
            Fields(instrument.Execute(query, qvsim::SimTime{}).text);
        ASSERT_EQ(answers.size(), reset.perChannel ? 40u : 1u) << query;
        for (const std::string& answer : answers) {
            if (!Same(Documented(reset), answer)) {
                ADD_FAILURE() << query << ": the driver holds " << Documented(reset)
                              << ", the simulated instrument answers " << answer;
                break;
            }
        }
    }
    EXPECT_EQ(instrument.Execute("SYST:ERR?", qvsim::SimTime{}).text, "0,\"No error\"\n");
}

} // namespace
