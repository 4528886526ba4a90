// qv5318-ports: see PortsTool.h and qv5318-ports(1).
#include "PortsTool.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const int status = qv5318_ports::RunPortsTool(arguments, qv5318_ports::ProcessContext());
    // What was printed only counts once it got out: a full disk or a closed pipe is a failure.
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0) {
        std::cerr << "qv5318-ports: cannot write to standard output\n";
        return status == 0 ? 1 : status;
    }
    return status;
}
