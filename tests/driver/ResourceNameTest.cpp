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

TEST(PortVariables, AreNamedAfterThePort) {
    EXPECT_EQ(qv5318::PortVariable(1), "QV5318_ASRL1");
    EXPECT_EQ(qv5318::PortVariable(27), "QV5318_ASRL27");
}

} // namespace
