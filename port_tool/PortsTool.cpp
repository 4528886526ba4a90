#include "PortsTool.h"

#include "BaudRates.h"
#include "DetailText.h"
#include "IdentityProbe.h"
#include "NumberText.h"
#include "PortAliases.h"
#include "PortsFileEdit.h"
#include "ReplyParser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <iostream>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace qv5318_ports {
namespace {

constexpr const char* kProgram = "qv5318-ports";
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kHelp = R"(Usage: qv5318-ports COMMAND [ARGUMENT]...
Find the serial port a QV5318 is on, and tell its driver which port ASRLn::INSTR opens.

Commands:
  list                     the serial ports (ttyS with a UART, ttyUSB, ttyACM), their
                           /dev/serial/by-id names, USB details, and whether you may open each
  find [OPTION]... [DEVICE]...
                           ask each free port, or each DEVICE, *IDN? and name what answers
      --baud=RATE[,RATE]...  the rates to try, in order (default 9600)
      --timeout=MS           how long to wait for each answer (default 1000)
  set ASRLn DEVICE[,BAUD]  make ASRLn::INSTR open DEVICE (at BAUD, default 9600): writes your
                           ports.conf, naming the device by its /dev/serial/by-id link if any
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

struct Streams {
    std::ostream& out;
    std::ostream& err;

    int Usage(const std::string& problem) const {
        err << kProgram << ": " << problem << "\nTry '" << kProgram
            << " --help' for more information.\n";
        return kUsage;
    }
    void Note(const std::string& text) const { err << kProgram << ": " << text << '\n'; }
};

qv5318::AliasSources SourcesOf(const ToolContext& context) {
    const std::map<std::string, std::string>* environment = &context.environment;
    auto variable = [environment](const std::string& name) -> std::optional<std::string> {
        const auto found = environment->find(name);
        if (found == environment->end()) {
            return std::nullopt;
        }
        return found->second;
    };
    return qv5318::SourcesFrom(variable, context.systemFile.empty() ? qv5318::kSystemPortsFile
                                                                    : context.systemFile);
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

// "--name=value" or "--name value"; false when `arguments[i]` is not this option.
bool TakeOption(const std::vector<std::string>& arguments, std::size_t& i, const std::string& name,
                std::optional<std::string>& value, bool& missing) {
    const std::string& argument = arguments[i];
    if (argument == name) {
        if (i + 1 == arguments.size()) {
            missing = true;
            return true;
        }
        value = arguments[++i];
        return true;
    }
    if (argument.starts_with(name + "=")) {
        value = argument.substr(name.size() + 1);
        return true;
    }
    return false;
}

// ---- list

int List(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io) {
    if (!arguments.empty()) {
        return io.Usage("list takes no arguments");
    }
    const std::vector<SerialPort> ports = ListSerialPorts(context.sysRoot, context.devRoot);
    if (ports.empty()) {
        io.out << "No serial ports (ttyS with a UART, ttyUSB, ttyACM) found.\n";
        return kDone;
    }
    for (const SerialPort& port : ports) {
        io.out << port.device << '\n';
        if (!port.byId.empty()) {
            io.out << "  by-id:    " << port.byId << '\n';
        }
        if (port.bus == "usb") {
            std::string usb = "USB " + port.vendorId + ":" + port.productId;
            for (const std::string* text : {&port.manufacturer, &port.product}) {
                if (!text->empty()) {
                    usb += " " + *text;
                }
            }
            if (!port.serial.empty()) {
                usb += ", serial number " + port.serial;
            }
            io.out << "  device:   " << usb << '\n';
        } else if (!port.bus.empty()) {
            io.out << "  device:   UART on " << port.bus << '\n';
        }
        if (port.console) {
            io.out << "  console:  the system console (find asks it only when named)\n";
        }
        io.out << "  may open: "
               << DescribeAccess(CheckAccess(port.device, context.user), context.user) << '\n';
    }
    return kDone;
}

// ---- find

struct DeviceFinding {
    std::string found;              // "QV5318 serial ... baud", when it is one
    std::vector<std::string> notes; // why not, per rate
};

DeviceFinding Probe(const std::string& device, const std::string& name,
                    const std::vector<int>& bauds, std::chrono::milliseconds timeout) {
    DeviceFinding finding;
    for (const int baud : bauds) {
        const std::string where = name + " at " + std::to_string(baud) + " baud";
        const ProbeResult probe = ProbeIdentity(device, baud, timeout);
        if (probe.kind == ProbeResult::Kind::CannotOpen) {
            finding.notes.push_back("skipped " + probe.detail);
            return finding; // another rate will not open it either
        }
        if (probe.kind == ProbeResult::Kind::Silent) {
            finding.notes.push_back(where + ": " + probe.detail);
            continue;
        }
        const std::optional<qv5318::Identity> identity = qv5318::ParseIdentity(probe.reply);
        if (!identity) {
            finding.notes.push_back(where + ": answered " + qv5318::Quoted(probe.reply, 60) +
                                    ", not an identity");
            continue;
        }
        if (!qv5318::EqualsIgnoringCase(identity->model, "QV5318")) {
            finding.notes.push_back(where + ": a " + qv5318::Quoted(identity->model, 32) + " by " +
                                    qv5318::Quoted(identity->maker, 32) + ", not a QV5318");
            return finding;
        }
        finding.found = "QV5318 serial " + identity->serial + " at " + name + " " +
                        std::to_string(baud) + " baud";
        return finding;
    }
    return finding;
}

std::optional<std::vector<int>> ParseBauds(const std::string& text) {
    std::vector<int> bauds;
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::optional<std::int64_t> baud =
            qv5318::ParseInt(qv5318::TrimBlanks(rest.substr(0, comma)));
        if (!baud || !qv5318::IsSupportedBaud(*baud)) {
            return std::nullopt;
        }
        bauds.push_back(static_cast<int>(*baud));
        if (comma == std::string_view::npos) {
            return bauds;
        }
        rest.remove_prefix(comma + 1);
    }
}

int Find(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io) {
    std::vector<int> bauds{qv5318::kDefaultBaud};
    std::chrono::milliseconds timeout(1000);
    std::vector<std::string> devices;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::optional<std::string> value;
        bool missing = false;
        if (!optionsEnded && arguments[i] == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && TakeOption(arguments, i, "--baud", value, missing)) {
            const std::optional<std::vector<int>> parsed =
                missing ? std::nullopt : ParseBauds(*value);
            if (!parsed) {
                return io.Usage("--baud needs standard rates such as 9600 or 9600,115200");
            }
            bauds = *parsed;
        } else if (!optionsEnded && TakeOption(arguments, i, "--timeout", value, missing)) {
            const std::optional<std::int64_t> ms =
                missing ? std::nullopt : qv5318::ParseInt(*value);
            if (!ms || *ms < 1 || *ms > 60000) {
                return io.Usage("--timeout needs milliseconds from 1 to 60000");
            }
            timeout = std::chrono::milliseconds(*ms);
        } else if (!optionsEnded && arguments[i].starts_with("-") && arguments[i] != "-") {
            return io.Usage("find has no option " + qv5318::Quoted(arguments[i], 32));
        } else {
            devices.push_back(arguments[i]);
        }
    }
    std::vector<std::pair<std::string, std::string>> targets; // device, the name to show
    if (devices.empty()) {
        for (const SerialPort& port : ListSerialPorts(context.sysRoot, context.devRoot)) {
            if (port.console) {
                // *IDN? would go to the console's login prompt, if it has one.
                io.Note("skipped " + port.device + ", the system console (name it to ask it)");
                continue;
            }
            targets.emplace_back(port.device, port.byId.empty() ? port.device : port.byId);
        }
        if (targets.empty()) {
            io.Note("no serial ports to ask (ttyS with a UART, ttyUSB, ttyACM); name the "
                    "devices to ask, as in: qv5318-ports find /dev/pts/3");
            return kFailed;
        }
    } else {
        // One probe per device however it is named: two at once would find it locked by each
        // other and call it in use.
        std::map<std::string, std::string> asked; // the device itself, the name it was asked by
        for (const std::string& device : devices) {
            std::error_code error;
            const std::filesystem::path resolved = std::filesystem::canonical(device, error);
            const auto [earlier, added] = asked.emplace(error ? device : resolved.string(), device);
            if (!added) {
                io.Note(device + " is " + earlier->second + ", asked once");
                continue;
            }
            targets.emplace_back(device, PreferredName(device, context.devRoot));
        }
    }
    // The ports answer in parallel: a silent one costs its timeout once, not once per port.
    std::vector<std::future<DeviceFinding>> findings;
    for (const auto& [device, name] : targets) {
        findings.push_back(std::async(std::launch::async, Probe, device, name, bauds, timeout));
    }
    int found = 0;
    for (std::future<DeviceFinding>& pending : findings) {
        const DeviceFinding finding = pending.get();
        for (const std::string& note : finding.notes) {
            io.Note(note);
        }
        if (!finding.found.empty()) {
            io.out << finding.found << '\n';
            ++found;
        }
    }
    if (found == 0) {
        io.Note("no QV5318 answered");
        return kFailed;
    }
    return kDone;
}

// ---- set

// The file's text; nothing with `problem` set when it exists but cannot be read, is no regular
// file (a link to a device, say, which the new file must not replace) or is larger than the
// driver reads.
std::optional<std::string> ReadWhole(const std::string& path, std::string& problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::string(); // not there yet
        }
        problem = std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > qv5318::kMaxPortsFileBytes) {
        problem = S_ISREG(info.st_mode) ? "larger than 1 MiB; is it the right file?"
                                        : "not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char chunk[4096];
    while (true) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            problem = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// Whether the driver reads `line` back as one entry naming `device`.
bool Writable(const std::string& line, const std::string& device) {
    for (const char c : device) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    const qv5318::PortsFile file = qv5318::ParsePortsFile(line, "ports.conf", "");
    return file.problem.empty() && file.ports.size() == 1 &&
           file.ports.front().value.device == device;
}

int Set(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io) {
    if (arguments.size() != 2) {
        return io.Usage("set takes ASRLn and DEVICE[,BAUD], as in: set ASRL1 /dev/ttyUSB0");
    }
    const std::optional<int> number = qv5318::ParseAliasName(arguments[0]);
    if (!number) {
        return io.Usage(qv5318::Quoted(arguments[0], 32) + " is not ASRLn (n from 1 to 9999)");
    }
    const qv5318::PortValueParse parsed = qv5318::ParsePortValue(arguments[1]);
    if (!parsed.value) {
        return io.Usage(parsed.noDevice ? "set needs a device, as in: set ASRL1 /dev/ttyUSB0"
                                        : "baud rate " + qv5318::Quoted(parsed.badBaud, 16) +
                                              " is not a standard rate such as 9600 or 115200");
    }
    const std::string asrl = "ASRL" + std::to_string(*number);
    const qv5318::AliasSources sources = SourcesOf(context);
    if (sources.userFile.empty()) {
        io.Note("neither XDG_CONFIG_HOME nor HOME is set: there is no user ports.conf to write");
        return kFailed;
    }
    const std::string shown = qv5318::ShortPath(sources.userFile, sources.home);
    std::error_code error;
    // The file is read from wherever a program starts: a relative name would not do.
    const std::string device =
        std::filesystem::absolute(parsed.value->device, error).lexically_normal().string();
    std::string value = PreferredName(device, context.devRoot);
    // A rate only when one was given, so the line says no more than the user did.
    if (qv5318::TrimBlanks(arguments[1]).find(',') != std::string_view::npos) {
        value += "," + std::to_string(parsed.value->baud);
    }
    if (!Writable(asrl + " = " + value, value.substr(0, value.rfind(',')))) {
        return io.Usage("set: the device name " + qv5318::Quoted(parsed.value->device, 48) +
                        " cannot stand in ports.conf: a control character, or a '#' after a "
                        "blank, would be read as something else");
    }
    if (!std::filesystem::exists(parsed.value->device, error)) {
        io.Note("note: " + parsed.value->device + " does not exist now");
    }
    // Another set may be changing the same file: take turns, or the later rename drops the
    // other's line.
    const EditLock lock(sources.userFile);
    if (!lock.Held()) {
        io.Note(lock.Failure() + "; " + shown + " is unchanged");
        return kFailed;
    }
    std::string problem;
    const std::optional<std::string> text = ReadWhole(sources.userFile, problem);
    if (!text) {
        io.Note("cannot read " + shown + ": " + problem);
        return kFailed;
    }
    const std::string updated = SetAliasLine(*text, *number, value);
    const std::string failure = ReplaceFile(sources.userFile, updated);
    if (!failure.empty()) {
        io.Note(failure + "; " + shown + " is unchanged");
        return kFailed;
    }
    io.out << asrl << " = " << value << " in " << shown << '\n';
    const qv5318::PortsFile reread =
        qv5318::ParsePortsFile(updated, sources.userFile, sources.home);
    if (!reread.problem.empty()) {
        io.Note("warning: " + reread.problem + " The driver opens no port until it is fixed.");
    }
    const std::string variable = qv5318::PortVariable(*number);
    if (context.environment.contains(variable)) {
        io.Note("note: " + variable + " is set here and wins over the file");
    }
    return kDone;
}

// ---- show

int Show(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io) {
    if (!arguments.empty()) {
        return io.Usage("show takes no arguments");
    }
    const qv5318::AliasSources sources = SourcesOf(context);
    const qv5318::AliasFiles files = qv5318::LoadAliasFiles(sources);
    if (!files.problem.empty()) {
        io.Note(files.problem + " The driver opens no port until it is fixed.");
        return kFailed;
    }
    std::set<int> numbers{1};
    for (const qv5318::PortsFile* file : {&files.user, &files.system}) {
        for (const qv5318::PortsFileEntry& entry : file->ports) {
            numbers.insert(entry.number);
        }
    }
    for (const auto& [name, value] : context.environment) {
        if (name.starts_with("QV5318_ASRL")) {
            if (const std::optional<int> n = qv5318::ParseAliasName(name.substr(7))) {
                numbers.insert(*n);
            }
        }
    }
    // ASRL1 to the highest port named anywhere, with the defaults between (the first few).
    constexpr int kShownDefaults = 16;
    int status = kDone;
    struct Row {
        std::string name, device, rate, source;
    };
    std::vector<Row> rows;
    for (int n = 1; n <= *numbers.rbegin(); ++n) {
        if (n > kShownDefaults && !numbers.contains(n)) {
            continue; // past the first few, only the ports named somewhere
        }
        const qv5318::PortLookup lookup = qv5318::ResolveAlias(n, sources, files);
        Row row{"ASRL" + std::to_string(n) + "::INSTR", lookup.port.device,
                std::to_string(lookup.port.baud) + " baud", ""};
        switch (lookup.source) {
        case qv5318::PortSource::Variable:
            row.source = "variable " + lookup.port.variable;
            break;
        case qv5318::PortSource::UserFile:
        case qv5318::PortSource::SystemFile:
            row.source = lookup.port.origin.substr(lookup.port.origin.find(" in ") + 4);
            break;
        case qv5318::PortSource::Default:
            row.source = "default";
            break;
        }
        if (lookup.status != VI_SUCCESS) {
            io.Note(lookup.detail);
            row.device = "(unusable)";
            row.rate = "";
            status = kFailed;
        }
        rows.push_back(row);
    }
    const std::optional<qv5318::TraceSetting> trace = qv5318::ResolveTrace(sources, files);
    rows.push_back(Row{"trace", trace ? trace->path : "off", "",
                       trace ? trace->origin : "neither QV5318_TRACE nor a ports.conf sets one"});
    std::size_t widths[3] = {0, 0, 0};
    for (const Row& row : rows) {
        widths[0] = std::max(widths[0], row.name.size());
        widths[1] = std::max(widths[1], row.device.size());
        widths[2] = std::max(widths[2], row.rate.size());
    }
    for (const Row& row : rows) {
        io.out << Padded(row.name, widths[0] + 2) << Padded(row.device, widths[1] + 2)
               << Padded(row.rate, widths[2] + 2) << row.source << '\n';
    }
    return status;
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
            io.out << kHelp;
            return kDone;
        }
        if (command == "-V" || command == "--version") {
            io.out << kProgram << " (Pyrova) " << PYROVA_VERSION << "\nLicense MIT.\n";
            return kDone;
        }
        const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        if (std::find(rest.begin(), rest.end(), "--help") != rest.end() ||
            std::find(rest.begin(), rest.end(), "-h") != rest.end()) {
            io.out << kHelp;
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
