// qv5318-ports: see PortsTool.h and qv5318-ports(1).
#include "PortsTool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return qv5318_ports::RunPortsTool(arguments, qv5318_ports::ProcessContext());
}
