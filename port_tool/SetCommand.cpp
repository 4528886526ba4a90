// qv5318-ports set: writes an alias to the user's ports.conf.
#include "DetailText.h"
#include "NumberText.h"
#include "PortsFileEdit.h"
#include "ToolSupport.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv5318_ports {
namespace {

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

// Why `set` must not write the user's file, if it must not: run by root with another user's
// HOME (sudo -E), it would leave root's folders and file there, which that user could no longer
// change; or the driver would not read a file there, since others may change a folder on its
// way.
std::string WhyNotWrite(const qv5318::AliasSources& sources, const std::string& shown) {
    const qv5318::TrustRules& rules = sources.trust;
    const qv5318::PathFacts home =
        rules.facts ? rules.facts(sources.home) : qv5318::StatFacts(sources.home);
    if (rules.user == rules.administrator && home.error == 0 && home.owner != rules.user) {
        return "not writing " + shown + ": HOME " + qv5318::ShownPath(sources.home, "") +
               " belongs to " + qv5318::DescribeOwner(home.owner) + ", not to " +
               qv5318::DescribeOwner(rules.user) +
               ", who runs this. Run qv5318-ports set without sudo, or set the system's file "
               "/etc/qv5318/ports.conf on purpose (as root, the file and its folders would be "
               "root's, and its user could not change them).";
    }
    const qv5318::TrustedFile file = qv5318::OpenTrustedFile(
        sources.userFile, qv5318::Owners::UserOrAdministrator, rules,
        [&sources](const std::string& path) { return qv5318::ShownPath(path, sources.home); });
    if (file.result == qv5318::TrustedFile::Result::Missing && !file.folderProblem.empty()) {
        // "Not reading FILE: why. Fix.", said of the file set would write.
        const std::string lead = "Not reading " + shown + ": ";
        const std::string why = file.folderProblem.starts_with(lead)
                                    ? file.folderProblem.substr(lead.size())
                                    : file.folderProblem;
        return "not writing " + shown + ", which the driver would not read: " + why;
    }
    return "";
}

// The device as ports.conf names it (a network line's URL as the driver writes it; a device by
// its absolute path, or its /dev/serial/by-id link), and the line's value: a rate and a timeout
// only when given, so the line says no more than the user did.
struct AliasValue {
    std::string target;
    std::string value;
};

AliasValue ValueOf(const qv5318::PortValueParse& parsed, const ToolContext& context) {
    AliasValue alias;
    alias.target = parsed.value->device;
    if (!qv5318::LineKindOf(parsed.value->kind).network) {
        std::error_code error;
        // The file is read from wherever a program starts: a relative name would not do.
        const std::string device =
            std::filesystem::absolute(parsed.value->device, error).lexically_normal().string();
        alias.target = PreferredName(device, context.devRoot);
    }
    alias.value = alias.target;
    if (parsed.baudGiven) {
        alias.value += "," + std::to_string(parsed.value->baud);
    }
    if (parsed.value->replyTimeoutMs) {
        alias.value += ",timeout=" + qv5318::FormatPortTimeout(*parsed.value->replyTimeoutMs);
    }
    return alias;
}

// Writes ASRLn's line into the user's ports.conf, in turn with any other set; kDone, or
// kFailed with what stopped it said.
int WriteAlias(const qv5318::AliasSources& sources, const std::string& shown, int number,
               const std::string& value, const Streams& io) {
    if (const std::string refusal = WhyNotWrite(sources, shown); !refusal.empty()) {
        io.Note(refusal);
        return kFailed;
    }
    // Another set may be changing the same file: take turns, or the later rename drops the
    // other's line.
    const EditLock lock(sources.userFile);
    if (!lock.Held()) {
        io.Note(lock.Failure() + "; " + shown + " is unchanged");
        return kFailed;
    }
    // A file others may change is not the user's word: it is left for them to look at.
    const qv5318::PortsFile current = qv5318::ReadPortsFile(
        sources.userFile, sources.home, qv5318::Owners::UserOrAdministrator, sources.trust);
    if (current.trust == qv5318::PortsFile::Trust::Refused) {
        io.Note(current.problem + " " + shown + " is unchanged.");
        return kFailed;
    }
    std::string problem;
    const std::optional<std::string> text = ReadWhole(sources.userFile, problem);
    if (!text) {
        io.Note("cannot read " + shown + ": " + problem);
        return kFailed;
    }
    const std::string updated = SetAliasLine(*text, number, value);
    const std::string failure = ReplaceFile(sources.userFile, updated);
    if (!failure.empty()) {
        io.Note(failure + "; " + shown + " is unchanged");
        return kFailed;
    }
    return kDone;
}

} // namespace

int Set(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io) {
    if (arguments.size() != 2) {
        return io.Usage("set takes ASRLn and DEVICE[,BAUD], as in: set ASRL1 /dev/ttyUSB0");
    }
    const std::optional<int> number = qv5318::ParseAliasName(arguments[0]);
    if (!number) {
        return io.Usage(qv5318::Quoted(arguments[0], 32) + " is not ASRLn (n from 1 to 9999)");
    }
    const qv5318::PortValueParse parsed = qv5318::ParsePortValue(arguments[1]);
    if (!parsed.problem.empty()) {
        return io.Usage("set: " + qv5318::Quoted(qv5318::TrimBlanks(arguments[1]), 48) + " " +
                        parsed.problem + "; write " + parsed.hint);
    }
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
    const std::string shown = qv5318::ShownPath(sources.userFile, sources.home);
    const AliasValue alias = ValueOf(parsed, context);
    if (!Writable(asrl + " = " + alias.value, alias.target)) {
        return io.Usage("set: the device name " + qv5318::Quoted(parsed.value->device, 48) +
                        " cannot stand in ports.conf: a control character, or a '#' after a "
                        "blank, would be read as something else");
    }
    std::error_code error;
    if (!qv5318::LineKindOf(parsed.value->kind).network &&
        !std::filesystem::exists(parsed.value->device, error)) {
        io.Note("note: " + qv5318::Printable(parsed.value->device) + " does not exist now");
    }
    if (const int written = WriteAlias(sources, shown, *number, alias.value, io);
        written != kDone) {
        return written;
    }
    io.out << asrl << " = " << WholePath(alias.value) << " in " << shown << '\n';
    const qv5318::PortsFile reread = qv5318::ReadPortsFile(
        sources.userFile, sources.home, qv5318::Owners::UserOrAdministrator, sources.trust);
    if (!reread.problem.empty()) {
        io.Note("warning: " + reread.problem + " The driver opens no port until it is fixed.");
    }
    const std::string variable = qv5318::PortVariable(*number);
    if (context.environment.contains(variable)) {
        io.Note("note: " + variable + " is set here and wins over the file");
    }
    return kDone;
}

} // namespace qv5318_ports
