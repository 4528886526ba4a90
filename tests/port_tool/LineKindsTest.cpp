// Every kind of line, taken from its table: a port value in its form is read as that kind and
// written back the same, its scheme is taken in any case, and the form appears where a user
// looks for it (qv5318-ports --help, its man page, docs/ports.md and docs/driver.md). A new row
// fails here until each of those names it.
#include "LineKinds.h"

#include "PortsTool.h"
#include "ResourceName.h"
#include "TempFolder.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using test_files::ReadText;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string ToolHelp() {
    std::ostringstream out, err;
    qv5318_ports::ToolContext context;
    context.out = &out;
    context.err = &err;
    EXPECT_EQ(qv5318_ports::RunPortsTool({"--help"}, context), 0) << err.str();
    return out.str();
}

TEST(LineKinds, EachNetworkFormIsReadWrittenBackAndDocumented) {
    const std::string help = ToolHelp();
    const std::string manual = ReadText(QV5318_PORTS_MAN);
    const std::string portsDoc = ReadText(PORTS_DOC);
    const std::string driverDoc = ReadText(DRIVER_DOC);
    int networkForms = 0;
    for (const qv5318::LineKindRow& row : qv5318::LineKinds()) {
        if (!row.network) {
            continue;
        }
        ++networkForms;
        const std::string scheme = row.scheme;
        SCOPED_TRACE(scheme);
        for (const std::string& written : {scheme, Upper(scheme)}) {
            const qv5318::PortValueParse parsed =
                qv5318::ParsePortValue(written + "Lab-Pi:4001,19200");
            ASSERT_TRUE(parsed.value) << parsed.problem;
            EXPECT_EQ(parsed.value->kind, row.kind);
            EXPECT_EQ(parsed.value->device, scheme + "Lab-Pi:4001")
                << "written back in its canonical form";
            EXPECT_EQ(parsed.value->baud, 19200);
        }
        const std::string form = scheme + "HOST:PORT";
        EXPECT_NE(qv5318::NetworkFormsText().find(form), std::string::npos);
        EXPECT_NE(help.find(form), std::string::npos) << "in qv5318-ports --help";
        EXPECT_NE(manual.find(".BI " + scheme + " HOST : PORT"), std::string::npos)
            << "in man/qv5318-ports.1";
        EXPECT_NE(portsDoc.find("| `" + form + "[,BAUD]` |"), std::string::npos)
            << "in docs/ports.md's table of forms";
        EXPECT_NE(driverDoc.find("| `" + form + "[,BAUD]` |"), std::string::npos)
            << "in docs/driver.md's table of forms";
    }
    EXPECT_GE(networkForms, 2);
}

TEST(LineKinds, ADevicePathIsSerialAndAnUnknownSchemeNamesTheForms) {
    const qv5318::PortValueParse device = qv5318::ParsePortValue("/dev/ttyUSB0,115200");
    ASSERT_TRUE(device.value);
    EXPECT_EQ(device.value->kind, qv5318::LineKind::Serial);
    EXPECT_FALSE(qv5318::LineKindOf(qv5318::LineKind::Serial).network);

    const qv5318::PortValueParse unknown = qv5318::ParsePortValue("telnet://lab-pi:4001");
    EXPECT_FALSE(unknown.value);
    EXPECT_NE(unknown.hint.find(qv5318::NetworkFormsText()), std::string::npos) << unknown.hint;
}

} // namespace
