// The command language: headers, ';' and the current node, parameters, errors, the error
// queue and *RST.
#include "ErrorQueue.h"
#include "InstrumentFixture.h"

#include <vector>

namespace {

std::string Error(int number, const char* text) {
    return std::to_string(number) + ",\"" + text + "\"";
}

const std::string kNoError = "0,\"No error\"";

} // namespace

TEST_F(InstrumentTest, IdentifiesItselfWithFourFields) {
    EXPECT_EQ(Ask("*IDN?"), "QVLABS,QV5318,SIM005318,1.0.0");
    EXPECT_EQ(Ask("*idn?"), "QVLABS,QV5318,SIM005318,1.0.0");
}

TEST_F(InstrumentTest, SelfTestPassesAndChangesNothing) {
    // Generic clients ask *TST? before anything else; an empty field would read as a failure.
    Ask("TRIG:COUN 7");
    EXPECT_EQ(Ask("*TST?;:TRIG:COUN?;:SYST:ERR?"), "0;+7.0000000E+00;" + kNoError);
    EXPECT_EQ(Ask("*TST;:SYST:ERR?"), Error(-113, "Undefined header")) << "a query only";
}

TEST_F(InstrumentTest, AHeaderWorksInShortAndLongFormAndWithOptionalNodes) {
    struct Case {
        const char* set;
        const char* query;
        const char* expected;
    };
    const Case cases[] = {
        {"TEMP:TC:TYPE K,(@105)", "TEMP:TC:TYPE? (@105)", "K"},
        {"SENSE:TEMPERATURE:TCOUPLE:TYPE T,(@105)", "sens:temp:tc:type? (@105)", "T"},
        {":sense:Temperature:TCouple:Type E,(@105)", "TEMP:TCOUPLE:TYPE? (@105)", "E"},
        {"TEMP:TC:RJUN:TYPE FIXED,(@105)", "TEMP:TC:RJUNCTION:TYPE? (@105)", "FIX"},
        {"TEMP:AVER:STAT ON,(@105)", "TEMP:AVER? (@105)", "ON"},
        {"TEMP:AVERAGE OFF,(@105)", "TEMP:AVER:STATE? (@105)", "OFF"},
        {"DISPLAY:STATE OFF", "DISP?", "OFF"},
        {"TRIGGER:SOURCE BUS", "TRIG:SOUR?", "BUS"},
        {"FUNCTION TEMPERATURE,(@105)", "SENS:FUNC? (@105)", "TEMP"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(std::string(c.set) + ";:" + c.query + ";:SYST:ERR?"),
                  std::string(c.expected) + ";" + kNoError)
            << c.set;
    }
}

TEST_F(InstrumentTest, RelativeHeadersAfterSemicolonContinueFromTheCurrentNode) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        // RJUN:TYPE is read under TEMP:TC, the node of TEMP:TC:TYPE.
        {"TEMP:TC:TYPE K,(@101);RJUN:TYPE FIX,(@101);:TEMP:TC:RJUN:TYPE? (@101)", "FIX"},
        // A common command does not change the node.
        {"TRIG:COUN 3;*CLS;DEL 2;:TRIG:DEL?;COUN?", "+2.0000000E+00;+3.0000000E+00"},
        // An optional leaf left out keeps its parent as the node: COUN is under TEMP:AVER.
        {"TEMP:AVER ON,(@101);COUN 7,(@101);:TEMP:AVER:COUN? (@101)", "+7.0000000E+00"},
        // Without ':' the whole header is taken as relative, so this one is not found.
        {"TRIG:COUN 2;TRIG:DEL 5;:SYST:ERR?", "-113,\"Undefined header\""},
        // Each line starts again at the root.
        {"DEL?", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(c.line), c.expected) << c.line;
    }
}

TEST_F(InstrumentTest, EveryQueryGetsOneFieldEvenWhenItFails) {
    EXPECT_EQ(Ask("FETC?;*IDN?;NOPE?;TRIG:COUN? 5;*OPC?;:SYST:ERR?;:SYST:ERR?;:SYST:ERR?;"
                  ":SYST:ERR?"),
              ";QVLABS,QV5318,SIM005318,1.0.0;;;1;" + Error(-230, "Data corrupt or stale") + ";" +
                  Error(-113, "Undefined header") + ";" + Error(-108, "Parameter not allowed") +
                  ";" + kNoError);
    EXPECT_EQ(Ask("UNIT:TEMP F;*CLS;ROUT:SCAN (@101)"), "") << "no query, no response";
    EXPECT_EQ(Ask("  ;; "), "");
}

TEST_F(InstrumentTest, ControlCharactersAreBlanks) {
    // A client ending its lines LF CR starts each line with a CR; others pad with NULs or tabs.
    const std::string idn = "QVLABS,QV5318,SIM005318,1.0.0";
    struct Case {
        std::string line;
        std::string expected;
    };
    for (const Case& c : {
             Case{"\r*IDN?", idn},
             Case{"*IDN?\r", idn},
             Case{std::string("\0*IDN?\0", 7), idn},
             Case{"\x01*IDN?\x1f;\r*OPC?", idn + ";1"},
             Case{"TEMP:TC:TYPE\rT,\r(@\r101 :\t102\r);:TEMP:TC:TYPE? (@101:102)", "T,T"},
         }) {
        EXPECT_EQ(Ask(c.line), c.expected) << testing::PrintToString(c.line);
        EXPECT_EQ(Ask("SYST:ERR?"), kNoError) << testing::PrintToString(c.line);
    }
}

TEST_F(InstrumentTest, AMalformedCommandDoesNotSwallowTheQueriesAfterIt) {
    // A stray bracket or quote spoils its own command only: a client waiting for the reply to
    // the query after it gets its field instead of waiting for ever.
    struct Case {
        const char* line;
        const char* expected;
        int error;
    };
    const Case cases[] = {
        {"ROUT:SCAN (@101));*IDN?", "QVLABS,QV5318,SIM005318,1.0.0", -102},
        {"ROUT:SCAN (@101;*IDN?", "QVLABS,QV5318,SIM005318,1.0.0", -102},
        {"ROUT:SCAN )(@101);*OPC?", "1", -102},
        {"TEMP:TC:TYPE K,(@101));:TEMP:TC:TYPE? (@101)", "J", -102},
        {"FUNC \"TEMP;*OPC?", "1", -102},
        {"FUNC 'TEMP;*OPC?", "1", -102},
        // A '?' inside a malformed header still makes it a query, with an empty field.
        {"TEMP:TC:TYPE?(@101);*OPC?", ";1", -102},
        {"*IDN?x;*OPC?", ";1", -102},
        // A quoted ';' stays inside its string.
        {"FUNC \"A;B\",(@101);*OPC?", "1", -104},
        {"FUNC 'A;\"B',(@101);*OPC?", "1", -104},
    };
    for (const Case& c : cases) {
        Ask("*CLS");
        EXPECT_EQ(Ask(c.line), c.expected) << c.line;
        EXPECT_EQ(Ask("SYST:ERR?;:SYST:ERR?"),
                  std::to_string(c.error) + ",\"" +
                      std::string(qvsim::ErrorText(static_cast<qvsim::ScpiError>(c.error))) +
                      "\";" + kNoError)
            << c.line;
    }
}

TEST_F(InstrumentTest, AFailingCommandQueuesItsErrorAndChangesNothing) {
    struct Case {
        const char* command;
        const char* query; // shows the setting the command would have changed
        int error;
    };
    const Case cases[] = {
        {"TEMP:TC:TYPE X,(@101)", "TEMP:TC:TYPE? (@101)", -224},
        {"TEMP:TC:TYPE 7,(@101)", "TEMP:TC:TYPE? (@101)", -104},
        {"TEMP:TC:TYPE K,(@141)", "TEMP:TC:TYPE? (@101)", -224},
        {"TEMP:TC:TYPE K,(@101:141)", "TEMP:TC:TYPE? (@101)", -224},
        {"TEMP:TC:TYPE K,(@10x)", "TEMP:TC:TYPE? (@101)", -102},
        {"TEMP:TC:TYPE K,101", "TEMP:TC:TYPE? (@101)", -104},
        {"TEMP:TC:TYPE K,(@101),(@102)", "TEMP:TC:TYPE? (@101)", -108},
        {"TEMP:TC:TYPE", "TEMP:TC:TYPE? (@101)", -109},
        {"TEMP:TC:TYPE K,,(@101)", "TEMP:TC:TYPE? (@101)", -102},
        {"TEMP:NPLC 200,(@101)", "TEMP:NPLC? (@101)", -222},
        {"TEMP:NPLC 0.01,(@101)", "TEMP:NPLC? (@101)", -222},
        {"TEMP:NPLC FAST,(@101)", "TEMP:NPLC? (@101)", -224},
        {"TEMP:NPLC 1,5,(@101)", "TEMP:NPLC? (@101)", -108},
        {"TEMP:NPLC 1.0.0,(@101)", "TEMP:NPLC? (@101)", -102},
        {"TEMP:NPLC 1E999,(@101)", "TEMP:NPLC? (@101)", -222},
        {"TEMP:RES 2,(@101)", "TEMP:RES? (@101)", -222},
        {"TEMP:RANG 0,(@101)", "TEMP:RANG:AUTO? (@101)", -222},
        {"TEMP:TC:RJUN 81,(@101)", "TEMP:TC:RJUN? (@101)", -222},
        {"TEMP:AVER:COUN 101,(@101)", "TEMP:AVER:COUN? (@101)", -222},
        {"TEMP:AVER:WIND -1,(@101)", "TEMP:AVER:WIND? (@101)", -222},
        {"TEMP:AVER MAYBE,(@101)", "TEMP:AVER? (@101)", -224},
        {"TEMP:AVER \"ON\",(@101)", "TEMP:AVER? (@101)", -104},
        // A lone quote opens a string it never closes: no string, and a syntax error.
        {"TEMP:AVER \"", "TEMP:AVER? (@101)", -102},
        {"TEMP:AVER \",(@101)", "TEMP:AVER? (@101)", -102},
        {"FUNC TEMP,(@0)", "FUNC? (@101)", -224},
        {"TRIG:COUN 0", "TRIG:COUN?", -222},
        {"TRIG:COUN 50001", "TRIG:COUN?", -222},
        {"TRIG:DEL -1", "TRIG:DEL?", -222},
        {"TRIG:DEL DEF", "TRIG:DEL?", -224},
        {"TRIG:SOUR SOON", "TRIG:SOUR?", -224},
        {"SAMP:COUN", "SAMP:COUN?", -109},
        {"UNIT:TEMP R", "UNIT:TEMP?", -224},
        {"UNIT:TEMP C,F", "UNIT:TEMP?", -108},
        {"ROUT:CHAN:DEL 61", "ROUT:CHAN:DEL?", -222},
        {"ROUT:SCAN 101", "ROUT:SCAN?", -104},
        {"ROUT:SCAN (@101:150)", "ROUT:SCAN?", -224},
        {"ROUT:TERM MIDDLE", "ROUT:TERM?", -224},
        {"TRIG:COUNT:NOW 1", "TRIG:COUN?", -113},
        {"TRIG:COUN,1", "TRIG:COUN?", -102},
        {"TEMPER:TC:TYPE K,(@101)", "TEMP:TC:TYPE? (@101)", -113},
        {"SYST:ERR", "TRIG:COUN?", -113},
        {"*IDN", "TRIG:COUN?", -113},
        {"*RST 1", "TRIG:COUN?", -108},
        {"*ESE 256", "*ESE?", -222},
        {"*ESE -1", "*ESE?", -222},
        {"*ESE ON", "*ESE?", -104},
        {"*ESE", "*ESE?", -109},
        {"*ESE 1,2", "*ESE?", -108},
        {"\x01\x7f", "TRIG:COUN?", -102},
    };
    Ask("*RST;:TRIG:COUN 4;:SAMP:COUN 4;:ROUT:SCAN (@103);*ESE 77");
    ASSERT_EQ(Ask("SYST:ERR?"), kNoError);
    for (const Case& c : cases) {
        const std::string before = Ask(c.query);
        EXPECT_EQ(Ask(std::string(c.command) + ";:SYST:ERR?;:SYST:ERR?"),
                  std::to_string(c.error) + ",\"" +
                      std::string(qvsim::ErrorText(static_cast<qvsim::ScpiError>(c.error))) +
                      "\";" + kNoError)
            << c.command;
        EXPECT_EQ(Ask(c.query), before) << c.command << " changed a setting";
    }
}

TEST_F(InstrumentTest, CommandsAfterAFailingOneStillRun) {
    EXPECT_EQ(Ask("TRIG:COUN 0;:TRIG:COUN 5;:TRIG:COUN?;:SYST:ERR?;:SYST:ERR?"),
              "+5.0000000E+00;" + Error(-222, "Data out of range") + ";" + kNoError);
}

TEST_F(InstrumentTest, ResetPutsEverySettingBackToItsDefault) {
    struct Case {
        const char* change;
        const char* query;
        const char* afterReset;
    };
    const Case cases[] = {
        {"FUNC TEMP", "FUNC? (@101)", "VOLT"},
        {"TEMP:RANG 10", "TEMP:RANG:AUTO? (@140)", "ON"},
        {"TEMP:RANG 10", "TEMP:RANG? (@101)", "+1.0000000E+03"},
        {"TEMP:RES 1E-4", "TEMP:RES? (@101)", "+1.0000000E-03"},
        {"TEMP:TRAN RTD", "TEMP:TRAN? (@101)", "TC"},
        {"TEMP:TC:TYPE K", "TEMP:TC:TYPE? (@101)", "J"},
        {"TEMP:TC:RJUN:TYPE FIX", "TEMP:TC:RJUN:TYPE? (@101)", "INT"},
        {"TEMP:TC:RJUN 25", "TEMP:TC:RJUN? (@101)", "+0.0000000E+00"},
        {"TEMP:NPLC 10", "TEMP:NPLC? (@101)", "+1.0000000E+00"},
        {"TEMP:APER 1", "TEMP:APER? (@101)", "+2.0000000E-02"},
        {"TEMP:AVER:TCON MOV", "TEMP:AVER:TCON? (@101)", "REP"},
        {"TEMP:AVER:COUN 3", "TEMP:AVER:COUN? (@101)", "+1.0000000E+01"},
        {"TEMP:AVER:WIND 5", "TEMP:AVER:WIND? (@101)", "+1.0000000E-01"},
        {"TEMP:AVER ON", "TEMP:AVER? (@101)", "OFF"},
        {"UNIT:TEMP K", "UNIT:TEMP?", "C"},
        {"ROUT:TERM REAR", "ROUT:TERM?", "FRON"},
        {"TEMP:TC:CHEC OFF", "TEMP:TC:CHEC?", "ON"},
        {"DISP OFF", "DISP?", "ON"},
        {"ROUT:CHAN:DEL 1", "ROUT:CHAN:DEL?", "+0.0000000E+00"},
        {"ZERO:AUTO OFF", "ZERO:AUTO?", "ON"},
        {"TRIG:SOUR EXT", "TRIG:SOUR?", "IMM"},
        {"TRIG:DEL 5", "TRIG:DEL?", "+0.0000000E+00"},
        {"TRIG:DEL:AUTO ON", "TRIG:DEL:AUTO?", "OFF"},
        {"TRIG:COUN 9", "TRIG:COUN?", "+1.0000000E+00"},
        {"SAMP:COUN 9", "SAMP:COUN?", "+1.0000000E+00"},
        {"SAMP:SOUR TIM", "SAMP:SOUR?", "IMM"},
        {"SAMP:TIM 2", "SAMP:TIM?", "+1.0000000E+00"},
        {"ROUT:SCAN (@101:103)", "ROUT:SCAN?", "(@)"},
    };
    for (const Case& c : cases) {
        Ask(c.change);
        EXPECT_EQ(Ask("SYST:ERR?"), kNoError) << c.change;
        EXPECT_NE(Ask(c.query), c.afterReset) << c.change << " did not change " << c.query;
        Ask("*RST");
        EXPECT_EQ(Ask(c.query), c.afterReset) << c.query;
    }
}

TEST_F(InstrumentTest, ChannelSettingsApplyToTheListedChannelsOrToAll) {
    Ask("TEMP:TC:TYPE T;TYPE K,(@102,104:105)");
    EXPECT_EQ(Ask("TEMP:TC:TYPE? (@101:106)"), "T,K,T,K,K,T");
    EXPECT_EQ(Ask("TEMP:TC:TYPE? (@140,101)"), "T,T");
    EXPECT_EQ(Ask("TEMP:TC:TYPE?").size(), 40 * 2 - 1) << "all 40 channels";
}

TEST_F(InstrumentTest, ABooleanTakesANumberRoundedFirst) {
    struct Case {
        const char* value;
        const char* shown;
    };
    for (const Case& c : {Case{"1", "ON"}, Case{"0", "OFF"}, Case{"0.4", "OFF"}, Case{"0.6", "ON"},
                          Case{"-1", "ON"}, Case{"-0.4", "OFF"}, Case{"2E3", "ON"},
                          Case{"1E-400", "OFF"}, Case{"on", "ON"}}) {
        EXPECT_EQ(Ask(std::string("DISP ") + c.value + ";:DISP?;:SYST:ERR?"),
                  std::string(c.shown) + ";" + kNoError)
            << c.value;
    }
}

TEST_F(InstrumentTest, ApertureAndNplcAreOneIntegrationTime) {
    EXPECT_EQ(Ask("TEMP:NPLC 10,(@101);:TEMP:APER? (@101)"), "+2.0000000E-01");
    EXPECT_EQ(Ask("TEMP:APER 0.04,(@101);:TEMP:NPLC? (@101)"), "+2.0000000E+00");
    EXPECT_EQ(Ask("TEMP:NPLC MIN,(@101);:TEMP:APER? (@101)"), "+4.0000000E-04");
    EXPECT_EQ(Ask("TEMP:APER MAX,(@101);:TEMP:NPLC? (@101)"), "+1.0000000E+02");
    EXPECT_EQ(Ask("TEMP:NPLC DEF,(@101);:TEMP:NPLC? (@101)"), "+1.0000000E+00");
    EXPECT_EQ(Ask("TRIG:DEL:AUTO ON;:TRIG:DEL?"), "+1.0000000E-02");
    EXPECT_EQ(Ask("TRIG:DEL MAX;:TRIG:DEL:AUTO?;:TRIG:DEL?"), "OFF;+3.6000000E+03");
}

TEST_F(InstrumentTest, TheErrorQueueKeepsTwentyAndMarksTheOverflow) {
    for (int i = 0; i < 25; ++i) {
        Ask("NOPE");
    }
    for (std::size_t i = 0; i + 1 < qvsim::ErrorQueue::kCapacity; ++i) {
        ASSERT_EQ(Ask("SYST:ERR?"), Error(-113, "Undefined header")) << i;
    }
    EXPECT_EQ(Ask("SYST:ERR:NEXT?"), Error(-350, "Queue overflow"));
    EXPECT_EQ(Ask("SYST:ERR?"), kNoError);
}

TEST_F(InstrumentTest, ResetKeepsTheErrorQueueAndClearStatusEmptiesIt) {
    Ask("NOPE;TRIG:COUN 0");
    Ask("*RST");
    EXPECT_EQ(Ask("SYST:ERR?"), Error(-113, "Undefined header"));
    Ask("*CLS");
    EXPECT_EQ(Ask("SYST:ERR?"), kNoError);
}

TEST_F(InstrumentTest, EventStatusRegisterCollectsErrorClassesUntilRead) {
    Ask("NOPE");                     // command error, bit 5
    Ask("TRIG:COUN 0");              // execution error, bit 4
    instrument.ReportInputOverrun(); // device-specific error, bit 3
    EXPECT_EQ(Ask("*ESR?"), "56");
    EXPECT_EQ(Ask("*ESR?"), "0");
    Ask("NOPE;*CLS");
    EXPECT_EQ(Ask("*ESR?"), "0");
    EXPECT_EQ(Ask("SYST:ERR?"), kNoError);
}

TEST_F(InstrumentTest, EventStatusEnableEchoesItsValueThroughResetAndClear) {
    // The driver's marker exchange after a fault: write a value, read it back in one line.
    EXPECT_EQ(Ask("*ESE 173;*ESE?"), "173");
    Ask("*RST;*CLS");
    EXPECT_EQ(Ask("*ESE?"), "173");
    EXPECT_EQ(Ask("SYST:ERR?"), kNoError);
    Ask("*ESE 256");
    EXPECT_EQ(Ask("SYST:ERR?"), Error(-222, "Data out of range"));
    Ask("*ESE");
    EXPECT_EQ(Ask("SYST:ERR?"), Error(-109, "Missing parameter"));
    EXPECT_EQ(Ask("*ESE?"), "173");
}

TEST_F(InstrumentTest, AnOverlongLineQueuesInputBufferOverrun) {
    instrument.ReportInputOverrun();
    EXPECT_EQ(Ask("SYST:ERR?"), Error(-363, "Input buffer overrun"));
}

TEST_F(InstrumentTest, TheParserSurvivesArbitraryBytes) {
    const std::string inputs[] = {std::string("\0\0\0?", 4),
                                  "((((((",
                                  "\"unterminated;*IDN?",
                                  "*",
                                  ":",
                                  "?",
                                  ";?;",
                                  "TEMP:TC:TYPE? (@101",
                                  "TRIG:COUN 1e99999;*IDN?",
                                  std::string(300, ':') + "?",
                                  "ROUT:SCAN (@" + std::string(4000, '1') + ")"};
    for (const std::string& input : inputs) {
        const std::string response = Ask(input);
        if (input.find('?') == std::string::npos) {
            EXPECT_EQ(response, "") << input;
        }
    }
    Ask("*CLS");
    EXPECT_EQ(Ask("*IDN?"), "QVLABS,QV5318,SIM005318,1.0.0");
}
