#include "Thermocouple.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace qvsim {
namespace {

double Polynomial(std::span<const double> coefficients, double x) {
    double sum = 0.0;
    for (std::size_t i = coefficients.size(); i-- > 0;) {
        sum = sum * x + coefficients[i];
    }
    return sum;
}

// Type K, -270 to 0 °C and 0 to 1372 °C, with the exponential term above 0 °C.
constexpr std::array kTypeKBelowZero{0.000000000000E+00,  0.394501280250E-01,  0.236223735980E-04,
                                     -0.328589067840E-06, -0.499048287770E-08, -0.675090591730E-10,
                                     -0.574103274280E-12, -0.310888728940E-14, -0.104516093650E-16,
                                     -0.198892668780E-19, -0.163226974860E-22};
constexpr std::array kTypeKAboveZero{-0.176004136860E-01, 0.389212049750E-01,  0.185587700320E-04,
                                     -0.994575928740E-07, 0.318409457190E-09,  -0.560728448890E-12,
                                     0.560750590590E-15,  -0.320207200030E-18, 0.971511471520E-22,
                                     -0.121047212750E-25};
constexpr double kTypeKA0 = 0.118597600000E+00;
constexpr double kTypeKA1 = -0.118343200000E-03;
constexpr double kTypeKA2 = 0.126968600000E+03;

constexpr std::array kTypeKInverseNegative{0.0000000E+00,  2.5173462E+01,  -1.1662878E+00,
                                           -1.0833638E+00, -8.9773540E-01, -3.7342377E-01,
                                           -8.6632643E-02, -1.0450598E-02, -5.1920577E-04};
constexpr std::array kTypeKInverseLow{0.000000E+00, 2.508355E+01,  7.860106E-02, -2.503131E-01,
                                      8.315270E-02, -1.228034E-02, 9.804036E-04, -4.413030E-05,
                                      1.057734E-06, -1.052755E-08};
constexpr std::array kTypeKInverseHigh{-1.318058E+02, 4.830222E+01, -1.646031E+00, 5.464731E-02,
                                       -9.650715E-04, 8.802193E-06, -3.110810E-08};

// Type J, -210 to 760 °C and 760 to 1200 °C.
constexpr std::array kTypeJLow{0.000000000000E+00,  0.503811878150E-01,  0.304758369300E-04,
                               -0.856810657200E-07, 0.132281952950E-09,  -0.170529583370E-12,
                               0.209480906970E-15,  -0.125383953360E-18, 0.156317256970E-22};
constexpr std::array kTypeJHigh{0.296456256810E+03,  -0.149761277860E+01, 0.317871039240E-02,
                                -0.318476867010E-05, 0.157208190040E-08,  -0.306913690560E-12};

constexpr std::array kTypeJInverseNegative{0.0000000E+00,  1.9528268E+01,  -1.2286185E+00,
                                           -1.0752178E+00, -5.9086933E-01, -1.7256713E-01,
                                           -2.8131513E-02, -2.3963370E-03, -8.3823321E-05};
constexpr std::array kTypeJInverseLow{0.000000E+00,  1.978425E+01, -2.001204E-01, 1.036969E-02,
                                      -2.549687E-04, 3.585153E-06, -5.344285E-08, 5.099890E-10};
constexpr std::array kTypeJInverseHigh{-3.11358187E+03, 3.00543684E+02,  -9.94773230E+00,
                                       1.70276630E-01,  -1.43033468E-03, 4.73886084E-06};

// The straight-line types: mV at 100 °C and the temperature range of each.
struct LinearType {
    double millivoltsAt100;
    double lowest;
    double highest;
};

LinearType Linear(ThermocoupleType type) {
    switch (type) {
    case ThermocoupleType::B:
        return {0.033, 0.0, 1820.0};
    case ThermocoupleType::E:
        return {6.319, -270.0, 1000.0};
    case ThermocoupleType::N:
        return {2.774, -270.0, 1300.0};
    case ThermocoupleType::R:
        return {0.647, -50.0, 1768.1};
    case ThermocoupleType::S:
        return {0.646, -50.0, 1768.1};
    case ThermocoupleType::T:
        return {4.279, -270.0, 400.0};
    case ThermocoupleType::J:
    case ThermocoupleType::K:
        break;
    }
    return {1.0, 0.0, 0.0};
}

std::optional<double> TypeKVoltage(double t) {
    if (t < -270.0 || t > 1372.0) {
        return std::nullopt;
    }
    if (t < 0.0) {
        return Polynomial(kTypeKBelowZero, t);
    }
    const double d = t - kTypeKA2;
    return Polynomial(kTypeKAboveZero, t) + kTypeKA0 * std::exp(kTypeKA1 * d * d);
}

std::optional<double> TypeKTemperature(double e) {
    // The ends of the range, -200 and 1372 °C, a little rounded outwards.
    if (e < -5.8915 || e > 54.8864) {
        return std::nullopt;
    }
    if (e < 0.0) {
        return Polynomial(kTypeKInverseNegative, e);
    }
    if (e < 20.644) {
        return Polynomial(kTypeKInverseLow, e);
    }
    return Polynomial(kTypeKInverseHigh, e);
}

std::optional<double> TypeJVoltage(double t) {
    if (t < -210.0 || t > 1200.0) {
        return std::nullopt;
    }
    return t < 760.0 ? Polynomial(kTypeJLow, t) : Polynomial(kTypeJHigh, t);
}

std::optional<double> TypeJTemperature(double e) {
    // The ends of the range, -210 and 1200 °C, a little rounded outwards.
    if (e < -8.0954 || e > 69.5532) {
        return std::nullopt;
    }
    if (e < 0.0) {
        return Polynomial(kTypeJInverseNegative, e);
    }
    if (e < 42.919) {
        return Polynomial(kTypeJInverseLow, e);
    }
    return Polynomial(kTypeJInverseHigh, e);
}

} // namespace

bool HasExactFunctions(ThermocoupleType type) {
    return type == ThermocoupleType::K || type == ThermocoupleType::J;
}

std::optional<double> ThermocoupleVoltage(ThermocoupleType type, double celsius) {
    if (type == ThermocoupleType::K) {
        return TypeKVoltage(celsius);
    }
    if (type == ThermocoupleType::J) {
        return TypeJVoltage(celsius);
    }
    const LinearType line = Linear(type);
    if (celsius < line.lowest || celsius > line.highest) {
        return std::nullopt;
    }
    return celsius * line.millivoltsAt100 / 100.0;
}

std::optional<double> ThermocoupleTemperature(ThermocoupleType type, double millivolts) {
    if (type == ThermocoupleType::K) {
        return TypeKTemperature(millivolts);
    }
    if (type == ThermocoupleType::J) {
        return TypeJTemperature(millivolts);
    }
    const LinearType line = Linear(type);
    // Checked on the voltage, computed as the forward function does, so that the voltage at either
    // end of the range converts back instead of falling just outside by rounding.
    if (millivolts < line.lowest * line.millivoltsAt100 / 100.0 ||
        millivolts > line.highest * line.millivoltsAt100 / 100.0) {
        return std::nullopt;
    }
    return std::clamp(millivolts * 100.0 / line.millivoltsAt100, line.lowest, line.highest);
}

} // namespace qvsim
