// The thermocouple functions against the published reference values, and the inverse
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

TEST(ThermocoupleTest, StraightLineTypesMeetTheReferenceTablesOverTheirRanges) {
    // From the NIST ITS-90 tables (reference junction at 0 °C): the emf at 100 °C, to the
    // tables' 1 µV, and the temperature range each type's reference function covers.
    struct Reference {
        ThermocoupleType type;
        double millivoltsAt100;
        double lowest;
        double highest;
    };
    using T = ThermocoupleType;
    const Reference references[] = {
        {T::B, 0.033, 0.0, 1820.0},   {T::E, 6.319, -270.0, 1000.0}, {T::N, 2.774, -270.0, 1300.0},
        {T::R, 0.647, -50.0, 1768.1}, {T::S, 0.646, -50.0, 1768.1},  {T::T, 4.279, -270.0, 400.0},
    };
    for (const Reference& r : references) {
        SCOPED_TRACE(testing::Message() << "type index " << static_cast<int>(r.type));
        EXPECT_FALSE(HasExactFunctions(r.type));
        EXPECT_NEAR(ThermocoupleVoltage(r.type, 0.0).value_or(99), 0.0, 1e-12);
        EXPECT_NEAR(ThermocoupleVoltage(r.type, 100.0).value_or(99), r.millivoltsAt100, 0.0005);
        EXPECT_NEAR(ThermocoupleTemperature(r.type, r.millivoltsAt100).value_or(-999), 100.0,
                    0.0005 * 100.0 / r.millivoltsAt100);

        const std::optional<double> lowest = ThermocoupleVoltage(r.type, r.lowest);
        const std::optional<double> highest = ThermocoupleVoltage(r.type, r.highest);
        ASSERT_TRUE(lowest && highest);
        EXPECT_FALSE(ThermocoupleVoltage(r.type, r.lowest - 0.5));
        EXPECT_FALSE(ThermocoupleVoltage(r.type, r.highest + 0.5));
        EXPECT_NEAR(ThermocoupleTemperature(r.type, *highest).value_or(-999), r.highest, 1e-9);
        EXPECT_NEAR(ThermocoupleTemperature(r.type, *lowest).value_or(-999), r.lowest, 1e-9);
        EXPECT_FALSE(ThermocoupleTemperature(r.type, *highest + 0.01)) << "beyond the range";
    }
}
