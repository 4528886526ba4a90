// QV5318_InitWithOptions with the system's ports.conf moved into a private folder (the driver's
// test hook), below a private user file.
#include "PortAliases.h"
#include "TempFolder.h"

#include <QV5318.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using port_tool_test::TempFolder;

std::string Message(ViStatus status) {
    char text[QV5318_ERROR_MESSAGE_SIZE];
    QV5318_error_message(VI_NULL, status, text);
    return text;
}

class SystemPortsFile : public testing::Test {
protected:
    SystemPortsFile() {
        ::setenv("HOME", (folder.Path() / "home").c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("QV5318_ASRL7");
        ::unsetenv("QV5318_TRACE");
        qv5318::SetSystemPortsFile(systemFile);
    }
    ~SystemPortsFile() override { qv5318::SetSystemPortsFile(qv5318::kSystemPortsFile); }

    ViStatus Open() {
        ViSession session = VI_NULL;
        const ViStatus status =
            QV5318_InitWithOptions("ASRL7::INSTR", VI_TRUE, VI_FALSE, "", &session);
        if (session != VI_NULL) {
            QV5318_close(session);
        }
        return status;
    }

    TempFolder folder;
    std::string systemFile = (folder.Path() / "etc/qv5318/ports.conf").string();
};

TEST_F(SystemPortsFile, NamesThePortBelowTheUserFile) {
    folder.Write("etc/qv5318/ports.conf", "ASRL7 = /dev/qv5318-system\n");
    EXPECT_EQ(Open(), VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(Message(VI_ERROR_RSRC_NFOUND)
                  .find("/dev/qv5318-system (ASRL7 in " + systemFile + ", line 1) does not exist."),
              std::string::npos)
        << Message(VI_ERROR_RSRC_NFOUND);

    folder.Write("home/.config/qv5318/ports.conf", "\n\nasrl7::instr = /dev/qv5318-user\n");
    EXPECT_EQ(Open(), VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(Message(VI_ERROR_RSRC_NFOUND)
                  .find("/dev/qv5318-user (ASRL7 in ~/.config/qv5318/ports.conf, line 3) does "
                        "not exist."),
              std::string::npos)
        << Message(VI_ERROR_RSRC_NFOUND);
}

TEST_F(SystemPortsFile, ABadSystemLineFailsEveryOpen) {
    folder.Write("home/.config/qv5318/ports.conf", "ASRL7 = /dev/qv5318-user\n");
    folder.Write("etc/qv5318/ports.conf", "# site\nASRL3 = /dev/ttyS2,\n");
    EXPECT_EQ(Open(), VI_ERROR_INV_RSRC_NAME);
    EXPECT_NE(Message(VI_ERROR_INV_RSRC_NAME)
                  .find(systemFile + ", line 2: ASRL3 = \"/dev/ttyS2,\" has baud rate \"\""),
              std::string::npos)
        << Message(VI_ERROR_INV_RSRC_NAME);
}

} // namespace
