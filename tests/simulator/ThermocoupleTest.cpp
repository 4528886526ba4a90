// The thermocouple functions against the published check values, and the inverse
// polynomials against their own stated error.
#include "Thermocouple.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace qvsim;

namespace {

struct CheckValue {
    double celsius;
    double millivolts;
};

void ExpectCheckValues(ThermocoupleType type, std::initializer_list<CheckValue> values) {
    for (const CheckValue& v : values) {
        const std::optional<double> e = ThermocoupleVoltage(type, v.celsius);
        ASSERT_TRUE(e) << v.celsius;
        EXPECT_NEAR(*e, v.millivolts, 0.0005) << v.celsius << " °C";
    }
}

// Converts forward and back over the whole range; returns the largest error.
double WorstRoundTrip(ThermocoupleType type, double from, double to) {
    double worst = 0.0;
    for (double t = from; t <= to; t += 0.5) {
        const std::optional<double> e = ThermocoupleVoltage(type, t);
        const std::optional<double> back = e ? ThermocoupleTemperature(type, *e) : std::nullopt;
        if (!back) {
            ADD_FAILURE() << "no conversion at " << t << " °C";
            return 1e9;
        }
        worst = std::max(worst, std::fabs(*back - t));
    }
    return worst;
}

} // namespace

TEST(ThermocoupleTest, TypeKMatchesTheCheckValues) {
    ExpectCheckValues(ThermocoupleType::K, {{-270, -6.458},
                                            {-200, -5.891},
                                            {0, 0.000},
                                            {100, 4.096},
                                            {300, 12.209},
                                            {500, 20.644},
                                            {1000, 41.276},
                                            {1372, 54.886}});
}

TEST(ThermocoupleTest, TypeJMatchesTheCheckValues) {
    ExpectCheckValues(ThermocoupleType::J, {{-210, -8.095},
                                            {-200, -7.890},
                                            {0, 0.000},
                                            {100, 5.269},
                                            {300, 16.327},
                                            {500, 27.393},
                                            {760, 42.919},
                                            {1000, 57.953},
                                            {1200, 69.553}});
}

TEST(ThermocoupleTest, InversePolynomialsStayWithinTheirStatedError) {
    // Stated errors: type K -0.05 to 0.06 °C from -200 to 1372 °C; type J -0.05 to 0.04 °C.
    EXPECT_LE(WorstRoundTrip(ThermocoupleType::K, -200, 1372), 0.06);
    EXPECT_LE(WorstRoundTrip(ThermocoupleType::J, -210, 1200), 0.05);
}

TEST(ThermocoupleTest, OutsideTheirRangesTheFunctionsGiveNothing) {
    EXPECT_FALSE(ThermocoupleVoltage(ThermocoupleType::K, -270.5));
    EXPECT_FALSE(ThermocoupleVoltage(ThermocoupleType::K, 1372.5));
    EXPECT_FALSE(ThermocoupleTemperature(ThermocoupleType::K, -5.9));
    EXPECT_FALSE(ThermocoupleTemperature(ThermocoupleType::K, 54.9));
    EXPECT_FALSE(ThermocoupleVoltage(ThermocoupleType::J, 1200.5));
    EXPECT_FALSE(ThermocoupleTemperature(ThermocoupleType::J, 69.6));
    EXPECT_FALSE(ThermocoupleTemperature(ThermocoupleType::B, 1.0)); // far beyond 1820 °C
}

TEST(ThermocoupleTest, ApproximateTypesMeetTheirHundredDegreeValues) {
    struct Case {
        ThermocoupleType type;
        double at100;
    };
    for (const Case c : {Case{ThermocoupleType::E, 6.319}, Case{ThermocoupleType::T, 4.279},
                         Case{ThermocoupleType::N, 2.774}, Case{ThermocoupleType::S, 0.646}}) {
        EXPECT_FALSE(HasExactFunctions(c.type));
        EXPECT_NEAR(*ThermocoupleVoltage(c.type, 100.0), c.at100, 1e-9);
        EXPECT_NEAR(*ThermocoupleTemperature(c.type, c.at100), 100.0, 1e-9);
    }
}
