// A ports.conf on arbitrary bytes: the driver's reading of it, and qv5318-ports' edit of one line.
// No message about it carries a raw control byte.
#include "BaudRates.h"
#include "DetailText.h"
#include "FuzzCheck.h"
#include "PortAliases.h"
#include "PortDescription.h"
#include "PortsFileEdit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr const char* kPath = "/home/u/.config/qv5318/ports.conf";

// Every entry read is one the driver can open as it is; a problem names the file and a line.
void CheckRead(const qv5318::PortsFile& file) {
    FUZZ_CHECK(OnlyPrintable(file.problem)); // the file's bytes reach the message escaped
    if (!file.problem.empty()) {
        FUZZ_CHECK(file.problem.starts_with("~/.config/qv5318/ports.conf, line "));
        FUZZ_CHECK(file.ports.empty() && !file.trace);
        return;
    }
    int previousLine = 0;
    for (const qv5318::PortsFileEntry& entry : file.ports) {
        FUZZ_CHECK(entry.number >= 1 && entry.number <= 9999);
        FUZZ_CHECK(!entry.value.device.empty());
        FUZZ_CHECK(qv5318::IsSupportedBaud(entry.value.baud));
        FUZZ_CHECK(entry.line > previousLine);
        FUZZ_CHECK(file.Find(entry.number) == &entry); // no port twice
        previousLine = entry.line;
    }
    FUZZ_CHECK(!file.trace || file.trace->starts_with("/"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qv5318::PortsFile before = qv5318::ParsePortsFile(text, kPath, "/home/u");
    CheckRead(before);

    // What the driver says of the file's ports, and qv5318-ports shows, is escaped too.
    for (const qv5318::PortsFileEntry& entry : before.ports) {
        qv5318::PortConfig port;
        port.number = entry.number;
        port.device = entry.value.device;
        port.origin = "ASRL1 in ports.conf, line 1";
        FUZZ_CHECK(OnlyPrintable(qv5318::DescribePort(port)));
        FUZZ_CHECK(OnlyPrintable(qv5318::Printable(entry.value.device, 128)));
    }
    if (before.trace) {
        FUZZ_CHECK(OnlyPrintable(qv5318::ShownPath(*before.trace, "/home/u")));
    }

    // Setting one port changes that port and nothing else the driver reads.
    const std::string edited = qv5318_ports::SetAliasLine(text, 7, "/dev/fuzz,19200");
    const qv5318::PortsFile after = qv5318::ParsePortsFile(edited, kPath, "/home/u");
    CheckRead(after);
    if (before.problem.empty()) {
        FUZZ_CHECK(after.problem.empty());
        const qv5318::PortsFileEntry* set = after.Find(7);
        FUZZ_CHECK(set != nullptr && set->value.device == "/dev/fuzz" && set->value.baud == 19200);
        for (const qv5318::PortsFileEntry& entry : before.ports) {
            if (entry.number != 7) {
                const qv5318::PortsFileEntry* kept = after.Find(entry.number);
                FUZZ_CHECK(kept != nullptr && kept->value.device == entry.value.device &&
                           kept->value.baud == entry.value.baud);
            }
        }
        FUZZ_CHECK(after.ports.size() == before.ports.size() + (before.Find(7) ? 0 : 1));
        FUZZ_CHECK(after.trace == before.trace);
    }
    return 0;
}
