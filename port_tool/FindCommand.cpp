// qv5318-ports find: asks each free port, or each named device, *IDN? and names what answers.
#include "BaudRates.h"
#include "DetailText.h"
#include "Identity.h"
#include "IdentityProbe.h"
#include "NumberText.h"
#include "ToolSupport.h"

#include <future>

namespace qv5318_ports {
namespace {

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

} // namespace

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

} // namespace qv5318_ports
