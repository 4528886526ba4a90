#include "ResourceName.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using qv5318::ParsePortNumber;
using qv5318::ResolvePort;

struct NameCase {
    const char* name;
    std::optional<int> port;
};

class ResourceNames : public testing::TestWithParam<NameCase> {};

TEST_P(ResourceNames, NameASerialPortOrNothing) {
    EXPECT_EQ(ParsePortNumber(GetParam().name), GetParam().port) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResourceNames,
    testing::Values(
        NameCase{"ASRL1::INSTR", 1}, NameCase{"asrl1::instr", 1}, NameCase{"Asrl12::Instr", 12},
        NameCase{"ASRL9999::INSTR", 9999}, NameCase{"ASRL0::INSTR", std::nullopt},
        NameCase{"ASRL01::INSTR", std::nullopt}, NameCase{"ASRL10000::INSTR", std::nullopt},
        NameCase{"ASRL::INSTR", std::nullopt}, NameCase{"ASRL1", std::nullopt},
        NameCase{"ASRL1::INSTR ", std::nullopt}, NameCase{" ASRL1::INSTR", std::nullopt},
        NameCase{"ASRL1::SOCKET", std::nullopt}, NameCase{"ASRL-1::INSTR", std::nullopt},
        NameCase{"ASRL1x::INSTR", std::nullopt}, NameCase{"GPIB0::22::INSTR", std::nullopt},
        NameCase{"TCPIP0::10.0.0.1::INSTR", std::nullopt}, NameCase{"/dev/ttyS0", std::nullopt},
        NameCase{"", std::nullopt}));

// Everything a program may open: serial port n, or a raw socket by VISA's name for it.
struct TargetCase {
    const char* name;
    // "port N", "socket HOST PORT", or the detail of the failure.
    const char* target;
};

class ResourceTargets : public testing::TestWithParam<TargetCase> {};

TEST_P(ResourceTargets, NameAPortASocketOrSayWhatTheDriverTakes) {
    const qv5318::ResourceTarget target = qv5318::ParseResourceName(GetParam().name);
    std::string summary;
    if (!target.Ok()) {
        EXPECT_EQ(target.status, VI_ERROR_INV_RSRC_NAME);
        summary = target.detail;
    } else if (target.portNumber > 0) {
        summary = "port " + std::to_string(target.portNumber);
    } else {
        EXPECT_EQ(target.socket.kind, qv5318::LineKind::RawSocket);
        EXPECT_EQ(target.socket.device, GetParam().name); // named as the program names it
        EXPECT_EQ(target.socket.baud, 0);                 // a LAN line has no wire time
        summary = "socket " + target.socket.address.host + " " +
                  std::to_string(target.socket.address.port);
    }
    EXPECT_EQ(summary, GetParam().target) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResourceTargets,
    testing::Values(
        TargetCase{"ASRL3::INSTR", "port 3"},
        TargetCase{"TCPIP0::192.168.1.20::5025::SOCKET", "socket 192.168.1.20 5025"},
        TargetCase{"TCPIP::lab-pi::4001::SOCKET", "socket lab-pi 4001"},
        TargetCase{"tcpip1::lab-pi.example.org::4001::socket", "socket lab-pi.example.org 4001"},
        TargetCase{"TCPIP0::[fe80::1%eth0]::5025::SOCKET", "socket fe80::1%eth0 5025"},
        TargetCase{"TCPIP0::192.168.1.20::INSTR",
                   "\"TCPIP0::192.168.1.20::INSTR\" is not a raw socket; this driver opens "
                   "TCPIP0::HOST::PORT::SOCKET only."},
        TargetCase{"TCPIP0::192.168.1.20::inst0::INSTR",
                   "\"TCPIP0::192.168.1.20::inst0::INSTR\" is not a raw socket; this driver "
                   "opens TCPIP0::HOST::PORT::SOCKET only."},
        TargetCase{"TCPIP0::192.168.1.20",
                   "\"TCPIP0::192.168.1.20\" names no port: a raw socket is "
                   "TCPIP0::HOST::PORT::SOCKET."},
        TargetCase{"TCPIP0::lab-pi::0::SOCKET",
                   "\"TCPIP0::lab-pi::0::SOCKET\" has port \"0\", not one from 1 to 65535."},
        TargetCase{"TCPIP0::::5025::SOCKET",
                   "\"TCPIP0::::5025::SOCKET\" names no host before the port."},
        TargetCase{"TCPIP0::fe80::1::5025::SOCKET",
                   "\"TCPIP0::fe80::1::5025::SOCKET\" is not a raw socket; this driver opens "
                   "TCPIP0::HOST::PORT::SOCKET only."},
        TargetCase{"TCPIP0::0.0.0.0::5025::SOCKET",
                   "\"TCPIP0::0.0.0.0::5025::SOCKET\" has \"0.0.0.0\" for a host, which is no "
                   "single host (a broadcast, multicast or unspecified address)."},
        TargetCase{"GPIB0::22::INSTR",
                   "\"GPIB0::22::INSTR\" is not a resource of this driver; use ASRLn::INSTR for "
                   "serial port n, or TCPIP0::HOST::PORT::SOCKET for a raw socket."},
        TargetCase{"TCPIPX::h::1::SOCKET",
                   "\"TCPIPX::h::1::SOCKET\" is not a resource of this driver; use ASRLn::INSTR "
                   "for serial port n, or TCPIP0::HOST::PORT::SOCKET for a raw socket."}));

struct PortCase {
    int number;
    const char* variable; // null: unset
    ViStatus status;
    const char* device;
    int baud;
};

class PortVariables : public testing::TestWithParam<PortCase> {};

TEST_P(PortVariables, GiveTheDeviceAndRate) {
    const auto& param = GetParam();
    const auto resolved = ResolvePort(param.number, param.variable);
    ASSERT_EQ(resolved.status, param.status) << (param.variable ? param.variable : "(unset)");
    if (param.status == VI_SUCCESS) {
        EXPECT_EQ(resolved.port.device, param.device);
        EXPECT_EQ(resolved.port.baud, param.baud);
        EXPECT_EQ(resolved.port.fromVariable, param.variable != nullptr);
    } else {
        EXPECT_NE(resolved.detail.find(qv5318::PortVariable(param.number)), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortVariables,
    testing::Values(PortCase{1, nullptr, VI_SUCCESS, "/dev/ttyS0", 9600},
                    PortCase{3, nullptr, VI_SUCCESS, "/dev/ttyS2", 9600},
                    PortCase{1, "/dev/pts/4", VI_SUCCESS, "/dev/pts/4", 9600},
                    PortCase{1, "/dev/ttyUSB0,115200", VI_SUCCESS, "/dev/ttyUSB0", 115200},
                    PortCase{2, " /dev/ttyUSB1 , 19200 ", VI_SUCCESS, "/dev/ttyUSB1", 19200},
                    PortCase{1, "", VI_ERROR_INV_RSRC_NAME, "", 0},
                    PortCase{1, ",9600", VI_ERROR_INV_RSRC_NAME, "", 0},
                    PortCase{1, "/dev/ttyUSB0,fast", VI_ERROR_INV_RSRC_NAME, "", 0},
                    PortCase{1, "/dev/ttyUSB0,", VI_ERROR_INV_RSRC_NAME, "", 0},
                    PortCase{1, "/dev/ttyUSB0,12345", VI_ERROR_INV_RSRC_NAME, "", 0},
                    PortCase{1, "/dev/ttyUSB0,-9600", VI_ERROR_INV_RSRC_NAME, "", 0}));

// The value forms of QV5318_ASRLn and a ports.conf line: a device or a network line's URL, a rate
// and a reply timeout in either order; and what each malformed one is told.
struct ValueCase {
    const char* text;
    // "KIND TARGET BAUD TIMEOUT" (KIND serial, socket or rfc2217; TIMEOUT "-" for none), or
    // "problem; hint", or "no device", or "bad baud TEXT".
    const char* parsed;
};

std::string Summary(const qv5318::PortValueParse& parsed) {
    if (!parsed.problem.empty()) {
        return parsed.problem + "; " + parsed.hint;
    }
    if (parsed.noDevice) {
        return "no device";
    }
    if (!parsed.value) {
        return "bad baud " + parsed.badBaud;
    }
    const qv5318::PortValue& value = *parsed.value;
    const char* kind = value.kind == qv5318::LineKind::Serial      ? "serial"
                       : value.kind == qv5318::LineKind::RawSocket ? "socket"
                                                                   : "rfc2217";
    std::string summary = std::string(kind) + " " + value.device + " " +
                          std::to_string(value.baud) + (parsed.baudGiven ? "" : "(default)") + " " +
                          (value.replyTimeoutMs ? std::to_string(*value.replyTimeoutMs) : "-");
    if (value.kind != qv5318::LineKind::Serial) {
        summary += " host=" + value.address.host + " port=" + std::to_string(value.address.port);
    }
    return summary;
}

class PortValues : public testing::TestWithParam<ValueCase> {};

TEST_P(PortValues, NameTheLineItsRateAndTimeoutOrWhatIsWrong) {
    EXPECT_EQ(Summary(qv5318::ParsePortValue(GetParam().text)), GetParam().parsed)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortValues,
    testing::Values(
        // Devices, as they always were.
        ValueCase{"/dev/ttyUSB0", "serial /dev/ttyUSB0 9600(default) -"},
        ValueCase{"/dev/ttyUSB0, 115200", "serial /dev/ttyUSB0 115200 -"},
        ValueCase{"/dev/a,b,9600", "serial /dev/a,b 9600 -"},
        ValueCase{"/dev/x=1", "serial /dev/x=1 9600(default) -"},
        ValueCase{"/dev/a,b", "bad baud b"}, ValueCase{",9600", "no device"},
        // A reply timeout, for every form, before or after the rate.
        ValueCase{"/dev/ttyUSB0,9600,timeout=10s", "serial /dev/ttyUSB0 9600 10000"},
        ValueCase{"/dev/ttyUSB0, Timeout = 2500MS , 19200", "serial /dev/ttyUSB0 19200 2500"},
        ValueCase{"/dev/ttyUSB0,timeout=750", "serial /dev/ttyUSB0 9600(default) 750"},
        ValueCase{"/dev/ttyUSB0,timeout=3600s", "serial /dev/ttyUSB0 9600(default) 3600000"},
        ValueCase{"/dev/ttyUSB0,timeout=0s",
                  "has timeout \"0s\"; timeout=MS, timeout=Nms or timeout=Ns, from 1 ms to 3600 s"},
        ValueCase{"/dev/ttyUSB0,timeout=3601s",
                  "has timeout \"3601s\"; timeout=MS, timeout=Nms or timeout=Ns, from 1 ms to "
                  "3600 s"},
        ValueCase{"/dev/ttyUSB0,timeout=-5s",
                  "has timeout \"-5s\"; timeout=MS, timeout=Nms or timeout=Ns, from 1 ms to "
                  "3600 s"},
        ValueCase{"/dev/ttyUSB0,timeout=",
                  "has timeout \"\"; timeout=MS, timeout=Nms or timeout=Ns, from 1 ms to 3600 s"},
        ValueCase{"/dev/ttyUSB0,timeout=1s,timeout=2s",
                  "gives timeout twice; one timeout=DURATION"},
        ValueCase{"/dev/ttyUSB0,parity=even",
                  "has \"parity=even\", which is no setting of a port; [,BAUD][,timeout=DURATION] "
                  "after the device or URL"},
        // Network lines: names, IPv4 and bracketed IPv6 addresses, any case of the scheme.
        ValueCase{"socket://lab-pi:4001", "socket socket://lab-pi:4001 9600(default) - "
                                          "host=lab-pi port=4001"},
        ValueCase{"RFC2217://192.168.1.20:2217,115200",
                  "rfc2217 rfc2217://192.168.1.20:2217 115200 - host=192.168.1.20 port=2217"},
        ValueCase{"rfc2217://[fe80::1%25eth0]:4001,timeout=5s",
                  "rfc2217 rfc2217://[fe80::1%25eth0]:4001 9600(default) 5000 host=fe80::1%eth0 "
                  "port=4001"},
        ValueCase{"socket://[::1]:65535", "socket socket://[::1]:65535 9600(default) - host=::1 "
                                          "port=65535"},
        ValueCase{"socket://lab-pi", "has no port after the host; socket://HOST:PORT[,BAUD] (an "
                                     "IPv6 address in brackets)"},
        ValueCase{"socket://lab-pi:", "has no port after the ':'; socket://HOST:PORT[,BAUD] (an "
                                      "IPv6 address in brackets)"},
        ValueCase{"socket://:4001", "names no host before the port; socket://HOST:PORT[,BAUD] (an "
                                    "IPv6 address in brackets)"},
        ValueCase{"socket://lab-pi:0", "has port \"0\", not one from 1 to 65535; "
                                       "socket://HOST:PORT[,BAUD] (an IPv6 address in brackets)"},
        ValueCase{"socket://lab-pi:65536", "has port \"65536\", not one from 1 to 65535; "
                                           "socket://HOST:PORT[,BAUD] (an IPv6 address in "
                                           "brackets)"},
        ValueCase{"socket://lab-pi:40x1", "has \"x1\" after the port, which takes nothing after "
                                          "it; socket://HOST:PORT[,BAUD] (an IPv6 address in "
                                          "brackets)"},
        ValueCase{"socket://lab-pi:4001/", "has \"/\" after the port, which takes nothing after "
                                           "it; socket://HOST:PORT[,BAUD] (an IPv6 address in "
                                           "brackets)"},
        ValueCase{"socket://::1:4001", "has an IPv6 address outside brackets; "
                                       "socket://HOST:PORT[,BAUD] (an IPv6 address in brackets)"},
        ValueCase{"socket://[::1:4001", "has an IPv6 address without its closing ']'; "
                                        "socket://HOST:PORT[,BAUD] (an IPv6 address in brackets)"},
        ValueCase{"socket://[lab]:4001", "has \"[lab]\" for a host, which is not an IPv6 "
                                         "address; socket://HOST:PORT[,BAUD] (an IPv6 address in "
                                         "brackets)"},
        ValueCase{"socket://lab pi:4001", "has \" \" in its host name; "
                                          "socket://HOST:PORT[,BAUD] (an IPv6 address in "
                                          "brackets)"},
        // Addresses nobody meant: partial IPv4 forms, and none that reaches more than one host.
        ValueCase{"socket://127.1:4001", "has \"127.1\" for a host, which is not an IPv4 "
                                         "address a.b.c.d; socket://HOST:PORT[,BAUD] (an IPv6 "
                                         "address in brackets)"},
        ValueCase{"socket://0.0.0.0:4001", "has \"0.0.0.0\" for a host, which is no single host "
                                           "(a broadcast, multicast or unspecified address); "
                                           "socket://HOST:PORT[,BAUD] (an IPv6 address in "
                                           "brackets)"},
        ValueCase{"socket://255.255.255.255:4001",
                  "has \"255.255.255.255\" for a host, which is no single host (a broadcast, "
                  "multicast or unspecified address); socket://HOST:PORT[,BAUD] (an IPv6 address "
                  "in brackets)"},
        ValueCase{"rfc2217://239.1.2.3:4001",
                  "has \"239.1.2.3\" for a host, which is no single host (a broadcast, multicast "
                  "or unspecified address); rfc2217://HOST:PORT[,BAUD] (an IPv6 address in "
                  "brackets)"},
        ValueCase{"socket://[::]:4001", "has \"[::]\" for a host, which is no single host (a "
                                        "broadcast, multicast or unspecified address); "
                                        "socket://HOST:PORT[,BAUD] (an IPv6 address in brackets)"},
        ValueCase{"tcp://lab-pi:4001", "is not a line this driver opens; socket://HOST:PORT or "
                                       "rfc2217://HOST:PORT, or a device"},
        ValueCase{"socket://lab-pi:4001,9601", "bad baud 9601"}));

TEST(PortValues, TimeoutsAreWrittenInWholeSecondsWhereTheyCanBe) {
    EXPECT_EQ(qv5318::FormatPortTimeout(10000), "10s");
    EXPECT_EQ(qv5318::FormatPortTimeout(2500), "2500ms");
    EXPECT_EQ(qv5318::FormatPortTimeout(1), "1ms");
    // What it writes reads back as the same time.
    for (const int ms : {1, 999, 1000, 2500, 3600000}) {
        const auto parsed =
            qv5318::ParsePortValue("/dev/x,timeout=" + qv5318::FormatPortTimeout(ms));
        ASSERT_TRUE(parsed.value);
        EXPECT_EQ(parsed.value->replyTimeoutMs, ms);
    }
}

TEST(PortVariables, CarryANetworkLineAndItsTimeout) {
    const auto resolved = ResolvePort(2, "rfc2217://lab-pi:4001,115200,timeout=5s");
    ASSERT_EQ(resolved.status, VI_SUCCESS) << resolved.detail;
    EXPECT_EQ(resolved.port.kind, qv5318::LineKind::Rfc2217);
    EXPECT_EQ(resolved.port.device, "rfc2217://lab-pi:4001");
    EXPECT_EQ(resolved.port.address.host, "lab-pi");
    EXPECT_EQ(resolved.port.address.port, 4001);
    EXPECT_EQ(resolved.port.baud, 115200);
    EXPECT_EQ(resolved.port.replyTimeoutMs, 5000);
    const auto bad = ResolvePort(1, "socket://lab-pi");
    EXPECT_EQ(bad.status, VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(bad.detail, "QV5318_ASRL1=\"socket://lab-pi\" has no port after the host; write "
                          "socket://HOST:PORT[,BAUD] (an IPv6 address in brackets).");
}

TEST(PortVariables, AreNamedAfterThePort) {
    EXPECT_EQ(qv5318::PortVariable(1), "QV5318_ASRL1");
    EXPECT_EQ(qv5318::PortVariable(27), "QV5318_ASRL27");
}

} // namespace
