// qv5318-ports find: asks each free port, or each named device or network line, *IDN? and names
// what answers.
#include "BaudRates.h"
#include "DetailText.h"
#include "Identity.h"
#include "IdentityProbe.h"
#include "Messages.h"
#include "NetworkAddress.h"
#include "NumberText.h"
#include "ToolSupport.h"

#include <future>

namespace qv5318_ports {
namespace {

struct DeviceFinding {
    std::string found;              // "QV5318 serial ... baud", when it is one
    std::vector<std::string> notes; // why not, per rate
};

// What `find` asks: a device by its path, or a network line by its URL.
struct Target {
    std::string device;        // the path to open, or the network line's URL
    std::string name;          // how it is shown
    qv5318::PortConfig line{}; // for a network line: kind, address
};

// "QV5318 serial ... at NAME[ BAUD baud]", when the answer is a QV5318's identity; else a note.
bool Judge(const ProbeResult& probe, const std::string& where, const std::string& at,
           DeviceFinding& finding) {
    const std::optional<qv5318::Identity> identity = qv5318::ParseIdentity(probe.reply);
    if (!identity) {
        // The driver's words for the cause, so that the note opens as the driver's message would.
        const std::string answered = "It answered " + qv5318::Quoted(probe.reply, 40) + ".";
        if (qv5318::IsTelnetNegotiation(probe.reply)) {
            finding.notes.push_back(where + ": " +
                                    qv5318::Explain(qv5318::Cause::TelnetOnRawLine, answered));
            return true; // another rate would not make it a raw line
        }
        if (qv5318::IsGarbled(probe.reply)) {
            finding.notes.push_back(where + ": " +
                                    qv5318::Explain(qv5318::Cause::GarbledIdentity, answered));
            return false; // another rate may read it
        }
        finding.notes.push_back(where + ": answered " + qv5318::Quoted(probe.reply, 60) +
                                ", not an identity");
        return false;
    }
    if (!qv5318::EqualsIgnoringCase(identity->model, "QV5318")) {
        finding.notes.push_back(where + ": a " + qv5318::Quoted(identity->model, 32) + " by " +
                                qv5318::Quoted(identity->maker, 32) + ", not a QV5318");
        return true; // another instrument: another rate would not make it one
    }
    // The serial number is the instrument's word: escaped, as every reply is.
    finding.found = "QV5318 serial " + qv5318::Printable(identity->serial, 64) + " at " + at;
    return true;
}

DeviceFinding Probe(const Target& target, const std::vector<int>& bauds,
                    std::chrono::milliseconds timeout) {
    DeviceFinding finding;
    const qv5318::LineKindRow& kind = qv5318::LineKindOf(target.line.kind);
    const bool network = kind.network;
    const bool raw = !kind.setsBaud;
    // Notes may cut a long path in its middle; the result line carries it whole.
    const std::string shown = qv5318::Printable(target.name);
    const std::string whole = WholePath(target.name);
    // A line that does not set its rate passes bytes whatever the rate: one question is enough.
    const std::vector<int> rates = raw ? std::vector<int>{bauds.front()} : bauds;
    for (const int baud : rates) {
        const std::string rate = std::to_string(baud) + " baud";
        const std::string where = raw ? shown : shown + " at " + rate;
        ProbeResult probe;
        if (network) {
            qv5318::PortConfig line = target.line;
            line.baud = baud;
            probe = ProbeNetworkIdentity(line, timeout);
        } else {
            probe = ProbeIdentity(target.device, baud, timeout);
        }
        if (probe.kind == ProbeResult::Kind::CannotOpen) {
            // The driver's words name the line already; another rate will not open it either.
            finding.notes.push_back(network ? probe.detail : "skipped: " + probe.detail);
            return finding;
        }
        if (probe.kind == ProbeResult::Kind::Silent) {
            finding.notes.push_back(where + ": " + probe.detail);
            continue;
        }
        if (Judge(probe, where, raw ? whole : whole + " " + rate, finding)) {
            return finding;
        }
    }
    return finding;
}

// A network line named on the command line: one of the network forms (LineKinds.h) or a bare
// "HOST:PORT" (kBareHostPort), unless a file of that name exists. Nothing when it names a device;
// `problem` set when it is a URL that cannot be read.
std::optional<qv5318::PortConfig> NetworkTarget(const std::string& argument, std::string& problem) {
    std::string_view rest;
    const std::optional<qv5318::LineKind> scheme = qv5318::NetworkScheme(argument, rest);
    if (!scheme) {
        if (qv5318::LooksLikeUrl(argument)) {
            problem = qv5318::Quoted(argument, 48) + " is not a line find asks; write " +
                      qv5318::NetworkFormsText();
            return std::nullopt;
        }
        // A path, or a name that exists here, is a device.
        std::error_code error;
        if (argument.starts_with('/') || argument.starts_with('.') ||
            std::filesystem::exists(argument, error)) {
            return std::nullopt;
        }
        rest = argument;
    }
    const qv5318::HostPortParse address = qv5318::ParseHostPort(rest);
    if (!address.value) {
        if (scheme) {
            problem = qv5318::Quoted(argument, 48) + " " + address.problem +
                      "; write HOST:PORT (an IPv6 address in brackets)";
        }
        return std::nullopt; // without a scheme, a name that is no HOST:PORT is a device
    }
    qv5318::PortConfig line;
    line.kind = scheme.value_or(qv5318::kBareHostPort);
    line.address = *address.value;
    line.device = qv5318::NetworkUrl(line.kind, line.address);
    return line;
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

struct FindRequest {
    std::vector<int> bauds{qv5318::kDefaultBaud};
    std::chrono::milliseconds timeout{1000};
    std::vector<std::string> devices;
    std::string usage; // what is wrong with the command line
};

FindRequest ParseFind(const std::vector<std::string>& arguments) {
    FindRequest request;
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
                request.usage = "--baud needs standard rates such as 9600 or 9600,115200";
                return request;
            }
            request.bauds = *parsed;
        } else if (!optionsEnded && TakeOption(arguments, i, "--timeout", value, missing)) {
            const std::optional<std::int64_t> ms =
                missing ? std::nullopt : qv5318::ParseInt(*value);
            if (!ms || *ms < 1 || *ms > 60000) {
                request.usage = "--timeout needs milliseconds from 1 to 60000";
                return request;
            }
            request.timeout = std::chrono::milliseconds(*ms);
        } else if (!optionsEnded && arguments[i].starts_with("-") && arguments[i] != "-") {
            request.usage = "find has no option " + qv5318::Quoted(arguments[i], 32);
            return request;
        } else {
            request.devices.push_back(arguments[i]);
        }
    }
    return request;
}

// The free serial ports, the system console left out.
std::vector<Target> FreePorts(const ToolContext& context, const Streams& io) {
    std::vector<Target> targets;
    for (const SerialPort& port :
         ListSerialPorts(context.sysRoot, context.devRoot, context.consolesFile)) {
        if (port.console) {
            // *IDN? would go to the console's login prompt, if it has one.
            io.Note("skipped " + qv5318::Printable(port.device) +
                    ", the system console (name it to ask it)");
            continue;
        }
        targets.push_back(Target{port.device, port.byId.empty() ? port.device : port.byId});
    }
    return targets;
}

// The devices named, each once. One probe per device however it is named: two at once would
// find it locked by each other and call it in use. A network line is one line however it is
// written. `problem` set for a network line that cannot be read.
std::vector<Target> NamedTargets(const std::vector<std::string>& devices,
                                 const ToolContext& context, const Streams& io,
                                 std::string& problem) {
    std::vector<Target> targets;
    std::map<std::string, std::string> asked; // the device itself, the name it was asked by
    for (const std::string& device : devices) {
        const std::optional<qv5318::PortConfig> line = NetworkTarget(device, problem);
        if (!problem.empty()) {
            return {};
        }
        std::error_code error;
        const std::string key =
            line ? line->device : std::filesystem::canonical(device, error).string();
        const auto [earlier, added] = asked.emplace(error ? device : key, device);
        if (!added) {
            io.Note(qv5318::Printable(device) + " is " + qv5318::Printable(earlier->second) +
                    ", asked once");
            continue;
        }
        if (line) {
            targets.push_back(Target{line->device, line->device, *line});
        } else {
            targets.push_back(Target{device, PreferredName(device, context.devRoot)});
        }
    }
    return targets;
}

// Asks every target and tells what each said; how many are a QV5318.
int AskAll(const std::vector<Target>& targets, const FindRequest& request, const Streams& io) {
    // The ports answer in parallel: a silent one costs its timeout once, not once per port.
    std::vector<std::future<DeviceFinding>> findings;
    for (const Target& target : targets) {
        findings.push_back(
            std::async(std::launch::async, Probe, target, request.bauds, request.timeout));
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
    return found;
}

} // namespace

int Find(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io) {
    const FindRequest request = ParseFind(arguments);
    if (!request.usage.empty()) {
        return io.Usage(request.usage);
    }
    std::vector<Target> targets;
    if (request.devices.empty()) {
        targets = FreePorts(context, io);
        if (targets.empty()) {
            io.Note("no serial ports to ask (ttyS with a UART, ttyUSB, ttyACM); name the "
                    "devices to ask, as in: qv5318-ports find /dev/pts/3");
            return kFailed;
        }
    } else {
        std::string problem;
        targets = NamedTargets(request.devices, context, io, problem);
        if (!problem.empty()) {
            return io.Usage("find: " + problem);
        }
    }
    if (AskAll(targets, request, io) == 0) {
        io.Note("no QV5318 answered");
        return kFailed;
    }
    return kDone;
}

} // namespace qv5318_ports
