// The simulated instrument's input side on arbitrary bytes: the line assembler, the program
// message parser, the channel list and number parsers, and the whole instrument executing what
// they make of it. Whatever arrives, every query line gets one response field per query, one
// LF at the end, printable text, and the error queue stays readable.
#include "CommandParser.h"
#include "FuzzCheck.h"
#include "Instrument.h"
#include "LineAssembler.h"
#include "Scenario.h"
#include "ScpiChannelList.h"
#include "ScpiText.h"

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::size_t Count(std::string_view text, char c) {
    std::size_t n = 0;
    for (const char x : text) {
        n += x == c ? 1 : 0;
    }
    return n;
}

void CheckParsers(std::string_view line) {
    std::size_t queries = 0;
    const auto commands = qvsim::ParseProgramMessage(line);
    FUZZ_CHECK(commands.size() <= Count(line, ';') + 1);
    for (const qvsim::ParsedCommand& command : commands) {
        queries += command.query ? 1 : 0;
        if (command.error == qvsim::ScpiError::None) {
            FUZZ_CHECK(!command.mnemonics.empty());
            for (const qvsim::Parameter& parameter : command.parameters) {
                if (parameter.kind == qvsim::ParameterKind::ChannelList) {
                    const qvsim::ParsedChannelList list = qvsim::ParseChannelList(parameter.text);
                    for (const int channel : list.channels) {
                        FUZZ_CHECK(channel >= qvsim::kFirstChannel &&
                                   channel <= qvsim::kLastChannel);
                    }
                } else if (parameter.kind == qvsim::ParameterKind::Number) {
                    const qvsim::ParsedNumber number = qvsim::ParseDecimal(parameter.text);
                    FUZZ_CHECK(number.error || std::isfinite(number.value));
                }
            }
        }
    }
    FUZZ_CHECK(queries <= commands.size());
}

void CheckResponse(const qvsim::Response& response, std::string_view line) {
    std::size_t queries = 0;
    for (const qvsim::ParsedCommand& command : qvsim::ParseProgramMessage(line)) {
        queries += command.query ? 1 : 0;
    }
    if (queries == 0) {
        FUZZ_CHECK(response.text.empty());
        return;
    }
    FUZZ_CHECK(!response.text.empty() && response.text.back() == '\n');
    const std::string_view body(response.text.data(), response.text.size() - 1);
    FUZZ_CHECK(Count(body, ';') + 1 == queries);
    for (const char c : body) {
        FUZZ_CHECK(c >= 0x20 && c < 0x7f);
    }
}

void CheckErrorEntry(const std::string& text) {
    // <number>,"<text>" and one LF
    FUZZ_CHECK(text.size() >= 5 && text.back() == '\n');
    const std::size_t comma = text.find(',');
    FUZZ_CHECK(comma != std::string::npos && comma > 0);
    FUZZ_CHECK(text[comma + 1] == '"' && text[text.size() - 2] == '"');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    qvsim::ScenarioConfig scenario;
    scenario.noiseSigma = 0.0;
    qvsim::Instrument instrument(scenario, qvsim::InstrumentOptions{});
    qvsim::LineAssembler assembler;
    qvsim::SimTime now = std::chrono::seconds(1);

    // Bytes arrive in reads of 7: lines cross read boundaries.
    for (std::size_t offset = 0; offset < input.size(); offset += 7) {
        assembler.Add(input.substr(offset, 7));
        while (std::optional<qvsim::ReceivedLine> line = assembler.Next()) {
            if (line->overrun) {
                FUZZ_CHECK(line->text.empty());
                instrument.ReportInputOverrun();
                continue;
            }
            FUZZ_CHECK(line->text.size() <= qvsim::LineAssembler::kMaxLineLength);
            FUZZ_CHECK(line->text.find('\n') == std::string::npos);
            CheckParsers(line->text);
            const qvsim::Response response = instrument.Execute(line->text, now);
            CheckResponse(response, line->text);
            FUZZ_CHECK(response.readyAt >= now);
            now = response.readyAt + std::chrono::milliseconds(1);
        }
    }
    FUZZ_CHECK(assembler.PendingBytes() <= qvsim::LineAssembler::kMaxLineLength + 1);

    const qvsim::Response error = instrument.Execute("SYST:ERR?", now);
    CheckErrorEntry(error.text);
    return 0;
}
