// A program that opens ASRL1::INSTR once, without a query or a reset, and closes it: the driver's
// open as another user's program makes it, for tests that must run it as someone who cannot read
// a file. The files above the folder given as its argument are taken as trusted, as the tests'
// folders lie under /tmp. Exit status 0 when the open succeeded; its message otherwise.
#include "PortAliases.h"

#include <QV5318.h>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: open_probe TRUSTED_TOP\n");
        return 2;
    }
    qv5318::TrustRules rules = qv5318::ProcessTrustRules();
    rules.top = argv[1];
    qv5318::SetTrustRules(rules);
    ViSession session = VI_NULL;
    const ViStatus status = QV5318_InitWithOptions(const_cast<ViChar*>("ASRL1::INSTR"), VI_FALSE,
                                                   VI_FALSE, const_cast<ViChar*>(""), &session);
    if (status != VI_SUCCESS) {
        char text[QV5318_ERROR_MESSAGE_SIZE];
        QV5318_error_message(VI_NULL, status, text);
        std::fprintf(stderr, "%s\n", text);
        return 1;
    }
    QV5318_close(session);
    return 0;
}
