// The instrument's personalities: what an error does to the rest of its line, a failed query's
// error field in place of its reply, the readings' shortest form, a header the card lacks, and
// CR LF line ends. Each line is the kind the driver sends, with its check values in either
// order (after the commands, or the enable set before them and read back after).
#include "Instrument.h"
#include "SimulatorCommandLine.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using qvsim::InstrumentOptions;
using qvsim::LineAbort;
using qvsim::Personality;

const std::string kNoError = "0,\"No error\"";

struct Exchange {
    Personality personality;
    const char* line;
    const char* reply;  // without its line end; "" for no reply at all
    const char* queued; // SYST:ERR? afterwards
};

class Personalities : public ::testing::Test {
protected:
    static std::string Ask(qvsim::Instrument& instrument, const std::string& line,
                           std::string_view end = "\n") {
        const qvsim::Response response =
            instrument.Execute(line, qvsim::SimTime(std::chrono::seconds(10)));
        std::string text = response.text;
        if (!text.empty()) {
            EXPECT_TRUE(text.ends_with(end)) << line;
            text.resize(text.size() - end.size());
        }
        return text;
    }

    static Personality With(LineAbort abort) {
        Personality p;
        p.lineAbort = abort;
        return p;
    }
    static Personality Unknown(const char* header, LineAbort abort = LineAbort::None) {
        Personality p = With(abort);
        p.unknownHeader = header;
        return p;
    }
    static Personality ErrorReplies() {
        Personality p;
        p.errorReplies = true;
        return p;
    }
};

TEST_F(Personalities, AnErrorEndsItsLineOnlyWhereThePersonalitySaysSo) {
    const char* undefined = "-113,\"Undefined header\"";
    const char* outOfRange = "-222,\"Data out of range\"";
    const Exchange cases[] = {
        // The default runs on after any error; the *ESR? bit tells of it.
        {{}, "ROUT:CHAN:DEX 0.01;*ESR?;*ESE 7;*ESE?", "32;7", undefined},
        {{}, "TRIG:COUN 0;*ESR?;*ESE 7;*ESE?", "16;7", outOfRange},
        // IEEE 488.2: a command error discards the rest, so the line gets no reply at all,
        // whichever order its check values are in ...
        {With(LineAbort::CommandError), "ROUT:CHAN:DEX 0.01;*ESR?;*ESE 7;*ESE?", "", undefined},
        {With(LineAbort::CommandError), "*ESE 7;ROUT:CHAN:DEX 0.01;*ESR?;*ESE?", "", undefined},
        // ... an execution error does not ...
        {With(LineAbort::CommandError), "TRIG:COUN 0;*ESR?;*ESE 7;*ESE?", "16;7", outOfRange},
        // ... and the queries before the error are still answered.
        {With(LineAbort::CommandError), "*ESE 9;*ESE?;ZERO:AUTX ON;*ESR?", "9", undefined},
        // The cruder parser discards the rest after any error.
        {With(LineAbort::AnyError), "TRIG:COUN 0;*ESR?;*ESE 7;*ESE?", "", outOfRange},
        {With(LineAbort::AnyError), "TRIG:COUN 5;*ESR?;*ESE 7;*ESE?", "0;7", kNoError.c_str()},
        // A card without the channel delay: -113 in every spelling, command and query alike.
        {Unknown("ROUT:CHAN:DEL"), "ROUTE:CHANNEL:DELAY 0.01;*ESR?", "32", undefined},
        {Unknown("ROUT:CHAN:DEL"), "rout:chan:del?;*ESE 3;*ESE?", ";3", undefined},
        {Unknown("ROUT:CHAN:DEL", LineAbort::CommandError), "ROUT:CHAN:DEL 0.01;*ESR?;*ESE 7;*ESE?",
         "", undefined},
        {Unknown("ROUT:CHAN:DEL", LineAbort::CommandError), "ZERO:AUTO ON;*ESR?;*ESE 7;*ESE?",
         "0;7", kNoError.c_str()},
        // A failed query answers its error field alone, and nothing after it runs.
        {ErrorReplies(), "FETC?;*ESR?;*ESE 7;*ESE?", "-230,\"Data corrupt or stale\"",
         "-230,\"Data corrupt or stale\""},
        {ErrorReplies(), "*ESE 7;FETC?;*ESR?;*ESE?", "-230,\"Data corrupt or stale\"",
         "-230,\"Data corrupt or stale\""},
        {ErrorReplies(), "TRIG:COUN 0;*ESR?;*ESE 7;*ESE?", "16;7", outOfRange},
    };
    for (const Exchange& c : cases) {
        InstrumentOptions options;
        options.personality = c.personality;
        qvsim::Instrument instrument(qvsim::ScenarioConfig{}, options);
        EXPECT_EQ(Ask(instrument, c.line), c.reply) << c.line;
        EXPECT_EQ(Ask(instrument, "SYST:ERR?"), c.queued) << c.line;
        EXPECT_EQ(Ask(instrument, "SYST:ERR?"), kNoError) << c.line << ": one error only";
    }
}

TEST_F(Personalities, ReadingsComeInTheShortestFormAndRepliesEndAsChosen) {
    qvsim::ScenarioConfig bench;
    bench.noiseSigma = 0.0;
    bench.pinnedTemperatures[101] = 23.5;
    bench.openChannels.insert(102);
    for (const bool shortReadings : {false, true}) {
        InstrumentOptions options;
        options.personality.shortReadings = shortReadings;
        options.personality.crlf = shortReadings;
        const std::string_view end = shortReadings ? "\r\n" : "\n";
        qvsim::Instrument instrument(bench, options);
        Ask(instrument,
            "FUNC TEMP;:TEMP:TC:TYPE K;:TEMP:TC:CHEC ON;:TEMP:RES 0.1;:ROUT:SCAN (@101,102);"
            ":ROUT:TERM REAR;:SAMP:COUN 2;:INIT",
            end);
        const std::string readings = Ask(instrument, "FETC?", end);
        EXPECT_EQ(readings, shortReadings ? "23.5,9.9e+37" : "+2.3500000E+01,+9.9000000E+37");
        // Settings keep their NR3 form: only the readings change.
        EXPECT_EQ(Ask(instrument, "TEMP:RES? (@101)", end), "+1.0000000E-01");
    }
}

TEST_F(Personalities, EachIsAFlagAndTheUnknownHeaderMustBeOneOfTheCommandSet) {
    const auto parsed =
        qvsim::ParseCommandLine({"--abort-on-command-error", "--error-replies", "--short-readings",
                                 "--crlf", "--unknown-header", "ROUT:CHAN:DEL"});
    ASSERT_EQ(parsed.error, "");
    const Personality& p = parsed.options.personality;
    EXPECT_EQ(p.lineAbort, LineAbort::CommandError);
    EXPECT_TRUE(p.errorReplies && p.shortReadings && p.crlf);
    EXPECT_EQ(p.unknownHeader, "ROUT:CHAN:DEL");
    EXPECT_EQ(qvsim::ParseCommandLine({"--abort-on-error"}).options.personality.lineAbort,
              LineAbort::AnyError);
    for (const char* header : {"ROUT:CHAN:DEX", "ROUT:CHAN:DEL 1", "", "ROUT;TRIG"}) {
        EXPECT_NE(qvsim::ParseCommandLine({"--unknown-header", header}).error, "") << header;
    }
}

} // namespace
