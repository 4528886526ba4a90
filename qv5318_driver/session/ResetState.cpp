#include "ResetState.h"

#include <array>

namespace qv5318 {

std::span<const ResetValue> ResetValues() {
    static constexpr std::array kValues{
        // Channel settings.
        ResetValue{"FUNC", "VOLT", true},
        ResetValue{"TEMP:RANG:AUTO", "ON", true},
        ResetValue{"TEMP:RES", "0.001", true},
        ResetValue{"TEMP:TRAN", "TC", true},
        ResetValue{"TEMP:TC:TYPE", "J", true},
        ResetValue{"TEMP:TC:RJUN:TYPE", "INT", true},
        ResetValue{"TEMP:NPLC", "DEF", true, "1"},
        ResetValue{"TEMP:AVER:TCON", "REP", true},
        ResetValue{"TEMP:AVER:COUN", "10", true},
        ResetValue{"TEMP:AVER:WIND", "0.1", true},
        ResetValue{"TEMP:AVER", "OFF", true},
        // Instrument settings.
        ResetValue{"UNIT:TEMP", "C", false},
        ResetValue{"ROUT:TERM", "FRON", false},
        ResetValue{"TEMP:TC:CHEC", "ON", false},
        ResetValue{"DISP", "ON", false},
        ResetValue{"ROUT:CHAN:DEL", "0", false},
        ResetValue{"ZERO:AUTO", "ON", false},
        ResetValue{"TRIG:SOUR", "IMM", false},
        ResetValue{"TRIG:DEL", "0", false},
        ResetValue{"TRIG:DEL:AUTO", "OFF", false},
        ResetValue{"TRIG:COUN", "1", false},
        ResetValue{"SAMP:COUN", "1", false},
        ResetValue{"SAMP:SOUR", "IMM", false},
        ResetValue{"SAMP:TIM", "1", false},
    };
    return kValues;
}

} // namespace qv5318
