// An instrument on a simulated clock, with the noise off, and a way to talk to it.
#pragma once

#include "Instrument.h"

#include <gtest/gtest.h>
#include <string>

class InstrumentTest : public ::testing::Test {
protected:
    static qvsim::ScenarioConfig QuietBench() {
        qvsim::ScenarioConfig config;
        config.noiseSigma = 0.0;
        return config;
    }

    explicit InstrumentTest(qvsim::ScenarioConfig config = QuietBench(),
                            qvsim::InstrumentOptions options = {})
        : instrument(config, std::move(options)) {}

    // Sends one line at the current time; returns the response without its LF, and moves
    // the clock to when the response is ready.
    std::string Ask(const std::string& line) {
        const qvsim::Response response = instrument.Execute(line, now);
        now = response.readyAt;
        std::string text = response.text;
        if (!text.empty()) {
            EXPECT_EQ(text.back(), '\n') << line;
            text.pop_back();
        }
        return text;
    }

    void Wait(double seconds) { now += qvsim::FromSeconds(seconds); }

    qvsim::Instrument instrument;
    qvsim::SimTime now{std::chrono::seconds(100)};
};
