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

} // namespace qv5318_ports
