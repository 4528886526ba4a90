// Thermocouple voltage against temperature (ITS-90 reference functions, °C and mV, reference
// junction at 0 °C) and the inverse polynomials an instrument uses to convert back.
#pragma once

#include <optional>

namespace qvsim {

enum class ThermocoupleType { B, E, J, K, N, R, S, T };

// Types K and J follow the NIST reference functions and inverse polynomials exactly. The other
// types use a straight line through their 0 °C and 100 °C values: enough for an instrument
// configured for the wrong type to read visibly and plausibly wrong, never a calibration.
bool HasExactFunctions(ThermocoupleType type);

// Thermoelectric voltage in mV at temperature t in °C; nullopt outside the type's range.
std::optional<double> ThermocoupleVoltage(ThermocoupleType type, double celsius);

// Temperature in °C for a voltage in mV (as if the reference junction were at 0 °C); nullopt
// outside the range the conversion covers: the instrument then reads over-range.
std::optional<double> ThermocoupleTemperature(ThermocoupleType type, double millivolts);

} // namespace qvsim
