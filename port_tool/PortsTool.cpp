#include "PortsTool.h"

#include "DetailText.h"
#include "LineKinds.h"
#include "ToolSupport.h"

#include <algorithm>
#include <iostream>

extern char** environ;

namespace qv5318_ports {
namespace {

constexpr const char* kHelpText = R"(Usage: qv5318-ports COMMAND [ARGUMENT]...
Find the serial port a QV5318 is on, and tell its driver which port ASRLn::INSTR opens.

Commands:
  list                     the serial ports (ttyS with a UART, ttyUSB, ttyACM), their
                           /dev/serial/by-id names, USB details, and whether you may open each
  find [OPTION]... [DEVICE]...
                           ask each free port, or each DEVICE, *IDN? and name what answers;
@FIND@      --baud=RATE[,RATE]...  the rates to try, in order (default 9600)
      --timeout=MS           how long to wait for each answer (default 1000)
  set ASRLn DEVICE[,BAUD]  make ASRLn::INSTR open DEVICE (at BAUD, default 9600): writes your
                           ports.conf, naming the device by its /dev/serial/by-id link if any;
@SET@                           ,timeout=DURATION (10s, 2500ms) sets the port's reply timeout
  show                     the device each ASRLn::INSTR opens, and what says so

Options:
  -h, --help     display this help and exit
  -V, --version  output version information and exit

The driver takes ASRLn's device from QV5318_ASRLn=DEVICE[,BAUD], else from
$XDG_CONFIG_HOME/qv5318/ports.conf (~/.config/qv5318/ports.conf), else from
/etc/qv5318/ports.conf, else /dev/ttyS<n-1>.

Exit status: 0 done, 1 failed (nothing found, a bad or unwritable file), 2 bad usage.
See qv5318-ports(1).
)";

// Words filled into lines of the help from 27 columns on, to at most 92.
std::string Indented(const std::string& words) {
    constexpr std::size_t kIndent = 27;
    constexpr std::size_t kWidth = 92;
    std::string text;
    std::string line(kIndent, ' ');
    std::size_t at = 0;
    while (at < words.size()) {
        const std::size_t end = std::min(words.find(' ', at), words.size());
        const std::string word = words.substr(at, end - at);
        if (line.size() > kIndent && line.size() + 1 + word.size() > kWidth) {
            text += line + "\n";
            line.assign(kIndent, ' ');
        }
        line += (line.size() > kIndent ? " " : "") + word;
        at = end + 1;
    }
    return text + line + "\n";
}

// The help, with the network forms and what each is (LineKinds.h) where find and set take them.
std::string HelpText() {
    std::string forms;
    for (const qv5318::LineKindRow& row : qv5318::LineKinds()) {
        if (row.network) {
            forms += (forms.empty() ? "" : ", ") + std::string(row.scheme) + "HOST:PORT (" +
                     row.purpose + ")";
        }
    }
    std::string text = kHelpText;
    text.replace(text.find("@FIND@"), 6,
                 Indented("a DEVICE may be a network line: HOST:PORT or " + forms));
    text.replace(text.find("@SET@"), 5,
                 Indented("DEVICE may be " + qv5318::NetworkFormsText() + ", and"));
    return text;
}

} // namespace

ToolContext ProcessContext() {
    ToolContext context;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos) {
            context.environment.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    context.user = ProcessUserGroups();
    context.out = &std::cout;
    context.err = &std::cerr;
    return context;
}

int RunPortsTool(const std::vector<std::string>& arguments, const ToolContext& context) {
    const Streams io{*context.out, *context.err};
    try {
        if (arguments.empty()) {
            return io.Usage("a command is missing: list, find, set or show");
        }
        const std::string& command = arguments.front();
        if (command == "-h" || command == "--help") {
            io.out << HelpText();
            return kDone;
        }
        if (command == "-V" || command == "--version") {
            io.out << kProgram << " (Pyrova) " << PYROVA_VERSION << "\nLicense MIT.\n";
            return kDone;
        }
        const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        if (std::find(rest.begin(), rest.end(), "--help") != rest.end() ||
            std::find(rest.begin(), rest.end(), "-h") != rest.end()) {
            io.out << HelpText();
            return kDone;
        }
        if (command == "list") {
            return List(rest, context, io);
        }
        if (command == "find") {
            return Find(rest, context, io);
        }
        if (command == "set") {
            return Set(rest, context, io);
        }
        if (command == "show") {
            return Show(rest, context, io);
        }
        return io.Usage("unknown command " + qv5318::Quoted(command, 32) +
                        "; the commands are list, find, set and show");
    } catch (const std::exception& failure) {
        io.Note(std::string("failed: ") + failure.what());
        return kFailed;
    }
}

} // namespace qv5318_ports