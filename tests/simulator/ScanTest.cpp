// Scans: how long they take on the simulated clock, what FETC? answers, and the readings the
// physics gives for each configuration.
#include "InstrumentFixture.h"
#include "ProtocolDoc.h"
#include "Thermocouple.h"

#include <charconv>
#include <cmath>
#include <vector>

using qvsim::FromSeconds;
using qvsim::ToSeconds;

namespace {

const std::string kNoError = "0,\"No error\"";

// The documented lines the driver sends for Pyrova's scan, from the reset up to INIT.
const std::vector<std::string> kPyrovaSetup = [] {
    std::vector<std::string> lines = protocol_doc::PyrovaScanLines();
    std::erase_if(lines, [](const std::string& line) {
        return line.find(";*IDN?;") != line.npos || line.find(";INIT;") != line.npos ||
               line.find(";FETC?;") != line.npos;
    });
    return lines;
}();

std::vector<double> Numbers(const std::string& text) {
    std::vector<double> values;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        double value = 0.0;
        const char* first = text.data() + start + (text[start] == '+' ? 1 : 0);
        const auto [ptr, ec] = std::from_chars(first, text.data() + end, value);
        EXPECT_TRUE(ec == std::errc() && ptr == text.data() + end) << text.substr(start, 20);
        values.push_back(value);
        start = end + 1;
    }
    return values;
}

// Ten pinned channels spread over the type K ranges Pyrova's card could see.
const std::map<int, double> kTen = {{101, -195.0}, {102, -20.5}, {103, 0.0},    {104, 21.37},
                                    {105, 27.5},   {106, 64.8},  {107, 250.25}, {108, 499.9},
                                    {109, 500.1},  {110, 1371.0}};

class PinnedScanTest : public InstrumentTest {
protected:
    PinnedScanTest() : InstrumentTest(Config()) {}
    static qvsim::ScenarioConfig Config() {
        qvsim::ScenarioConfig config;
        config.noiseSigma = 0.0;
        config.driftAmplitude = 0.0; // the block stays at 27.5 °C too
        config.pinnedTemperatures = kTen;
        return config;
    }

    void SetUpPyrovaScan() {
        int check = 2;
        for (const std::string& documented : kPyrovaSetup) {
            // Each line with a check value of its own; no event status bit (0) or the reset's
            // confirmation and event status (1;0), then the check value.
            const std::string value = std::to_string(check++);
            const std::string line = protocol_doc::ConcreteLine(documented, value);
            const std::string response = Ask(line);
            ASSERT_TRUE(response == "0;" + value || response == "1;0;" + value)
                << line << " -> " << response;
        }
    }
    // Temperature scan of the given channels, type K, internal junction, no filter.
    void SetUpSimpleScan(const std::string& channels) {
        Ask("*RST;:ROUT:TERM REAR;:FUNC TEMP;:TEMP:TC:TYPE K;:TEMP:RES 1E-5;:ROUT:SCAN " +
            channels + ";:SAMP:COUN 1");
        ASSERT_EQ(Ask("SYST:ERR?"), kNoError);
    }
};

} // namespace

TEST_F(PinnedScanTest, PyrovaScanReadsTheTrueTemperaturesWithinTheInverseError) {
    SetUpPyrovaScan();
    const qvsim::SimTime started = now;
    ASSERT_EQ(Ask("INIT;:SYST:ERR?"), kNoError);
    const std::string response = Ask("FETC?;:SYST:ERR?");
    ASSERT_TRUE(response.ends_with(";" + kNoError)) << response;
    const std::vector<double> readings = Numbers(response.substr(0, response.find(';')));
    ASSERT_EQ(readings.size(), 10u);
    std::size_t i = 0;
    for (const auto& [channel, celsius] : kTen) {
        EXPECT_NEAR(readings[i++], celsius, 0.06) << "channel " << channel;
    }
    // Trigger delay 0, then ten readings of channel delay 10 ms plus one power-line cycle.
    EXPECT_NEAR(ToSeconds(now - started), 10 * (0.01 + 0.02), 1e-9);
}

TEST_F(PinnedScanTest, ScanTimeFollowsDelaysIntegrationAndTimer) {
    struct Case {
        const char* settings;
        double seconds;
    };
    const Case cases[] = {
        {"ROUT:SCAN (@101:110);:SAMP:COUN 10", 10 * 0.02},
        {"ROUT:SCAN (@101:110);:SAMP:COUN 10;:TRIG:DEL 0.5", 0.5 + 10 * 0.02},
        {"ROUT:SCAN (@101:110);:SAMP:COUN 10;:TRIG:DEL:AUTO ON", 0.01 + 10 * 0.02},
        {"ROUT:SCAN (@101:102);:SAMP:COUN 4;:ROUT:CHAN:DEL 0.25", 4 * (0.25 + 0.02)},
        {"ROUT:SCAN (@101:102);:SAMP:COUN 2;:TEMP:NPLC 10,(@102)", 0.02 + 0.2},
        {"ROUT:SCAN (@101);:SAMP:COUN 3;:TEMP:APER 0.001", 3 * 0.001},
        {"ROUT:SCAN (@101:105);:SAMP:COUN 2;:TRIG:COUN 3;:TRIG:DEL 1", 3 * (1 + 2 * 0.02)},
        {"ROUT:SCAN (@101);:SAMP:COUN 3;:SAMP:SOUR TIM;:SAMP:TIM 2", 2 + 2 + 0.02},
        // A timer shorter than a reading does not make readings overlap.
        {"ROUT:SCAN (@101);:SAMP:COUN 3;:SAMP:SOUR TIM;:SAMP:TIM 0.001", 3 * 0.02},
        // The filter does not add time.
        {"ROUT:SCAN (@101);:SAMP:COUN 2;:TEMP:AVER ON;:TEMP:AVER:COUN 100", 2 * 0.02},
    };
    for (const Case& c : cases) {
        Ask(std::string("*RST;:ROUT:TERM REAR;:") + c.settings);
        ASSERT_EQ(Ask("SYST:ERR?"), kNoError) << c.settings;
        const qvsim::SimTime started = now;
        Ask("INIT");
        const std::string readings = Ask("FETC?");
        EXPECT_FALSE(readings.empty()) << c.settings;
        EXPECT_NEAR(ToSeconds(now - started), c.seconds, 1e-9) << c.settings;
        Ask("*OPC?");
        EXPECT_NEAR(ToSeconds(now - started), c.seconds, 1e-9) << "*OPC? after " << c.settings;
    }
}

TEST_F(PinnedScanTest, FetchWaitsForTheScanAndAnswersItsReadingsInScanOrder) {
    SetUpSimpleScan("(@103,101,102)");
    Ask("SAMP:COUN 5");
    const qvsim::SimTime started = now;
    Ask("INIT");
    Wait(0.03);
    EXPECT_EQ(Ask("INIT;:SYST:ERR?"), "-213,\"Init ignored\"") << "a scan is running";
    const std::vector<double> readings = Numbers(Ask("FETC?"));
    EXPECT_NEAR(ToSeconds(now - started), 5 * 0.02, 1e-9);
    ASSERT_EQ(readings.size(), 5u);
    const double expected[] = {0.0, -195.0, -20.5, 0.0, -195.0};
    for (std::size_t i = 0; i < readings.size(); ++i) {
        EXPECT_NEAR(readings[i], expected[i], 0.05) << i;
    }
    const qvsim::SimTime done = now;
    EXPECT_EQ(Numbers(Ask("FETC?")), readings) << "FETC? may be repeated";
    EXPECT_EQ(now, done) << "a finished scan answers at once";
}

TEST_F(PinnedScanTest, AbortKeepsTheReadingsTakenSoFar) {
    SetUpSimpleScan("(@101:110)");
    Ask("SAMP:COUN 10");
    Ask("INIT");
    Wait(0.065); // three readings of 20 ms are done
    Ask("ABOR");
    EXPECT_EQ(Numbers(Ask("FETC?")).size(), 3u);
    Ask("INIT;:ABOR");
    EXPECT_EQ(Ask("FETC?;:SYST:ERR?"), ";-230,\"Data corrupt or stale\"")
        << "aborted before the first reading";
}

TEST_F(PinnedScanTest, ScansThatCannotStartLeaveNoReadings) {
    struct Case {
        const char* settings;
        const char* initError;
    };
    const Case cases[] = {
        {"ROUT:TERM FRON;:ROUT:SCAN (@101)", "-221,\"Settings conflict\""},
        {"ROUT:TERM REAR;:ROUT:SCAN (@)", "-221,\"Settings conflict\""},
        {"ROUT:TERM REAR;:ROUT:SCAN (@101);:TRIG:COUN 1000;:SAMP:COUN 51",
         "-221,\"Settings conflict\""},
    };
    for (const Case& c : cases) {
        Ask("*RST;:ROUT:TERM REAR;:ROUT:SCAN (@101);:INIT");
        ASSERT_FALSE(Ask("FETC?").empty());
        Ask(c.settings);
        EXPECT_EQ(Ask("INIT;:SYST:ERR?"), c.initError) << c.settings;
        EXPECT_EQ(Ask("FETC?;:SYST:ERR?"), ";-230,\"Data corrupt or stale\"") << c.settings;
        EXPECT_EQ(Ask("READ?;:SYST:ERR?;:SYST:ERR?"),
                  ";" + std::string(c.initError) + ";" + kNoError)
            << "READ? fails like INIT";
    }
    Ask("*RST;:ROUT:TERM REAR;:ROUT:SCAN (@101);:INIT;*RST");
    EXPECT_EQ(Ask("FETC?;:SYST:ERR?"), ";-230,\"Data corrupt or stale\"") << "*RST drops them";
}

TEST_F(PinnedScanTest, ReadStartsAScanAndAnswersItsReadings) {
    SetUpSimpleScan("(@104)");
    const qvsim::SimTime started = now;
    const std::vector<double> readings = Numbers(Ask("READ?"));
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_NEAR(readings[0], 21.37, 0.05);
    EXPECT_NEAR(ToSeconds(now - started), 0.02, 1e-9);
}

TEST_F(PinnedScanTest, WrongConfigurationsGiveWrongReadingsAsPhysicsSays) {
    // Block at 27.5 °C (the default); channel 106 holds 64.8 °C, 107 holds 250.25 °C.
    struct Case {
        const char* configuration;
        int channel;
        double low;
        double high;
    };
    const Case cases[] = {
        {"", 106, 64.75, 64.85}, // the control case: configured right
        // Type J converts a type K voltage with the wrong slope: far too low here.
        {"TEMP:TC:TYPE J", 106, 56.6, 56.8},
        {"TEMP:TC:TYPE J", 107, 194.35, 194.5},
        // A fixed 0 °C reference ignores the block's 27.5 °C.
        {"TEMP:TC:RJUN:TYPE FIX;:TEMP:TC:RJUN 0", 106, 38.0, 38.2},
        {"TEMP:TC:RJUN:TYPE FIX;:TEMP:TC:RJUN 27.5", 106, 64.75, 64.85},
        {"UNIT:TEMP F", 106, 148.6, 148.7},
        {"UNIT:TEMP K", 106, 337.9, 338.0},
        {"TEMP:TRAN RTD", 106, 9.8e37, 1e38},
        {"TEMP:RANG 50", 106, 9.8e37, 1e38},
        {"TEMP:RANG 100", 106, 64.75, 64.85},
        {"FUNC VOLT", 106, 1.5e-3, 1.6e-3}, // E_K(64.8) - E_K(27.5) in volts
        // Type T is only approximated: its slope is near type K's, so it reads a little low.
        {"TEMP:TC:TYPE T", 106, 63.0, 63.7},
    };
    for (const Case& c : cases) {
        SetUpSimpleScan("(@" + std::to_string(c.channel) + ")");
        Ask(c.configuration);
        ASSERT_EQ(Ask("SYST:ERR?"), kNoError) << c.configuration;
        const std::vector<double> readings = Numbers(Ask("READ?"));
        ASSERT_EQ(readings.size(), 1u);
        EXPECT_GE(readings[0], c.low) << c.configuration;
        EXPECT_LE(readings[0], c.high) << c.configuration;
    }
}

TEST_F(PinnedScanTest, VoltageChannelsGiveTheTerminalVoltage) {
    SetUpSimpleScan("(@106)");
    Ask("FUNC VOLT");
    const double volts = Numbers(Ask("READ?")).at(0);
    const double expected = (*qvsim::ThermocoupleVoltage(qvsim::ThermocoupleType::K, 64.8) -
                             *qvsim::ThermocoupleVoltage(qvsim::ThermocoupleType::K, 27.5)) /
                            1000.0;
    EXPECT_NEAR(volts, expected, 1e-10); // eight significant digits
}

TEST_F(PinnedScanTest, ResolutionRoundsTheReadings) {
    SetUpSimpleScan("(@106)");
    Ask("TEMP:RES 0.1");
    EXPECT_EQ(Ask("READ?"), "+6.4800000E+01");
    Ask("TEMP:RES 1");
    EXPECT_EQ(Ask("READ?"), "+6.5000000E+01");
}

class OpenChannelTest : public InstrumentTest {
protected:
    OpenChannelTest() : InstrumentTest(Config()) {}
    static qvsim::ScenarioConfig Config() {
        qvsim::ScenarioConfig config = QuietBench();
        config.openChannels = {102};
        return config;
    }
};

TEST_F(OpenChannelTest, AnOpenThermocoupleReadsOverRangeWhileTheCheckIsOn) {
    Ask("ROUT:TERM REAR;:FUNC TEMP;:TEMP:TC:TYPE K;:ROUT:SCAN (@101:103);:SAMP:COUN 3");
    const std::string response = Ask("READ?");
    const std::vector<double> readings = Numbers(response);
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_LT(readings[0], 100.0);
    EXPECT_EQ(response.substr(15, 14), "+9.9000000E+37");
    EXPECT_LT(readings[2], 100.0);

    Ask("TEMP:TC:CHEC OFF");
    const double floating = Numbers(Ask("READ?")).at(1);
    EXPECT_LT(std::fabs(floating), 1000.0) << "with the check off it reads whatever floats";
}

class NoisyBenchTest : public InstrumentTest {
protected:
    static qvsim::ScenarioConfig Noisy(std::uint64_t seed) {
        qvsim::ScenarioConfig config;
        config.seed = seed;
        config.noiseSigma = 0.5;
        config.driftAmplitude = 0.0;
        return config;
    }
    static std::vector<double> ScanOf(std::uint64_t seed, bool filter) {
        qvsim::Instrument bench(Noisy(seed), {});
        const std::string setup =
            std::string("ROUT:TERM REAR;:FUNC TEMP;:TEMP:TC:TYPE K;:ROUT:SCAN "
                        "(@101);:SAMP:COUN 400;:TEMP:AVER ") +
            (filter ? "ON" : "OFF") + ";:TEMP:AVER:WIND 0";
        bench.Execute(setup, qvsim::SimTime{});
        std::string text = bench.Execute("READ?", qvsim::SimTime{}).text;
        text.pop_back();
        return Numbers(text);
    }
    static double Spread(const std::vector<double>& values) {
        double mean = 0.0;
        for (double v : values) {
            mean += v / static_cast<double>(values.size());
        }
        double variance = 0.0;
        for (double v : values) {
            variance += (v - mean) * (v - mean) / static_cast<double>(values.size());
        }
        return std::sqrt(variance);
    }
};

TEST_F(NoisyBenchTest, NoiseHasTheAskedSpreadAndTheFilterReducesIt) {
    const double raw = Spread(ScanOf(7, false));
    const double filtered = Spread(ScanOf(7, true));
    EXPECT_NEAR(raw, 0.5, 0.1);
    EXPECT_NEAR(filtered, 0.5 / std::sqrt(10.0), 0.05) << "a repeating average of ten";
}

TEST_F(NoisyBenchTest, TheSeedMakesReadingsRepeatable) {
    EXPECT_EQ(ScanOf(3, false), ScanOf(3, false));
    EXPECT_NE(ScanOf(3, false), ScanOf(4, false));
}

TEST_F(InstrumentTest, TheDefaultBenchIsPlausible) {
    qvsim::Instrument bench(qvsim::ScenarioConfig{}, {});
    bench.Execute("ROUT:TERM REAR;:FUNC TEMP;:TEMP:TC:TYPE K;:ROUT:SCAN (@101:140);:SAMP:COUN 40",
                  qvsim::SimTime{});
    std::string text = bench.Execute("READ?", qvsim::SimTime{}).text;
    text.pop_back();
    const std::vector<double> readings = Numbers(text);
    ASSERT_EQ(readings.size(), 40u);
    int nearRoom = 0;
    int warm = 0;
    for (double reading : readings) {
        EXPECT_GT(reading, 15.0);
        EXPECT_LT(reading, 100.0);
        nearRoom += reading > 21.0 && reading < 25.0;
        warm += reading > 30.0;
    }
    EXPECT_GE(nearRoom, 30);
    EXPECT_GE(warm, 3);
}

TEST_F(InstrumentTest, FaultOptionsChangeWhatItAnswers) {
    instrument.Options().idnModel = "XY9000";
    EXPECT_EQ(Ask("*IDN?"), "QVLABS,XY9000,SIM005318,1.0.0");
    instrument.Options().floodFetchCount = 1000;
    Ask("ROUT:TERM REAR;:ROUT:SCAN (@101:102);:SAMP:COUN 2;:INIT");
    EXPECT_EQ(Numbers(Ask("FETC?")).size(), 1000u);
}
