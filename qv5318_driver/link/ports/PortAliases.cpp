/*
 * Decides which device a port number opens and where its trace goes, from environment variables,
 * two ports.conf files and a default device. LookUpOpenSettings runs the steps in order:
 * LoadAliasFiles reads both files once, ResolveAlias picks the port, RefuseConsoleDefault may veto
 * a default, and ResolveTrace follows when the port stands. File text passes from ReadPortsFile
 * through ParsePortsFile to ReadLine; one bad line drops that file's settings and leaves a problem
 * that makes ResolveAlias fail. The globals behind g_hooksMutex reach a lookup as copies made by
 * ProcessAliasSources, so they must be set before it is called.
 */
#include "PortAliases.h"

#include "DetailText.h"
#include "NumberText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace qv5318 {
namespace {

// At most this much of the file named in a default port's origin (before escaping): with the
// longest default device (/dev/ttyS9998 for ASRL9999) the missing port's message still ends with
// how to pick another port.
constexpr std::size_t kShownDefaultFile = 40;

// With no comment CommentStart gives npos, and substr(0, npos) is the whole line.
std::string_view WithoutComment(std::string_view line) {
    return line.substr(0, CommentStart(line));
}

// With home /home/u, "~/t.log" becomes "/home/u/t.log" and "~" becomes "/home/u". "~other/x" stays
// as it is, and so does everything when home is unknown.
std::string ExpandHome(std::string_view path, const std::string& home) {
    if (!home.empty() && (path == "~" || path.starts_with("~/"))) {
        return home + std::string(path.substr(1));
    }
    return std::string(path);
}

// Reads one "NAME = VALUE" line into `file`; false with file.problem set when it is bad.
bool ReadLine(std::string_view raw, int lineNumber, const std::string& home, PortsFile& file) {
    const std::string where = ShownPath(file.path, home) + ", line " + FormatInt(lineNumber) + ": ";
    // A C string ends at a NUL: "/dev/pts/5\0junk" would open /dev/pts/5.
    if (const std::size_t nul = raw.find('\0'); nul != std::string_view::npos) {
        file.problem = where + "a NUL byte at column " + FormatInt(nul + 1) +
                       "; remove it: a ports.conf is text.";
        return false;
    }
    // The comment goes first, so that the blanks before its # are trimmed as the end of the value.
    const std::string_view line = TrimBlanks(WithoutComment(raw));
    if (line.empty()) {
        return true;
    }
    // The first = splits the line; a later one stays in the value.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        file.problem = where + Quoted(line, 40) + " is not NAME = VALUE.";
        return false;
    }
    const std::string_view name = TrimBlanks(line.substr(0, equals));
    const std::string_view value = TrimBlanks(line.substr(equals + 1));
    if (EqualsIgnoringCase(name, "trace")) {
        if (file.trace) {
            file.problem =
                where + "trace is already set on line " + FormatInt(file.traceLine) + ".";
            return false;
        }
        const std::string path = ExpandHome(value, home);
        // Judged after the expansion: "~/t.log" passes when home is an absolute path, but with
        // home unknown the ~ stays in front and the line is refused. An empty value is refused
        // here as well.
        if (path.empty() || path.front() != '/') {
            file.problem =
                where + "trace needs an absolute path (or ~/...), not " + Quoted(value, 40) + ".";
            return false;
        }
        file.trace = path;
        file.traceLine = lineNumber;
        return true;
    }
    const std::optional<int> number = ParseAliasName(name);
    if (!number) {
        file.problem = where + Quoted(name, 24) + " is neither ASRLn (n from 1 to 9999) nor trace.";
        return false;
    }
    // A second line for the same port is an error, not an override, so the entry Find returns is
    // the only one for its number.
    if (const PortsFileEntry* earlier = file.Find(*number)) {
        file.problem = where + "ASRL" + FormatInt(*number) + " is already set on line " +
                       FormatInt(earlier->line) + ".";
        return false;
    }
    const PortValueParse parsed = ParsePortValue(value);
    if (!parsed.problem.empty()) {
        file.problem = where + "ASRL" + FormatInt(*number) + " = " + Quoted(value, 40) + " " +
                       parsed.problem + "; write " + parsed.hint + ".";
        return false;
    }
    // The parse can also fail without a problem text: then there is no value, and noDevice or
    // badBaud tells why. Both checks must come before the value is dereferenced below.
    if (!parsed.value) {
        const std::string problem = parsed.noDevice
                                        ? "names no device"
                                        : "has baud rate " + Quoted(parsed.badBaud, 16) +
                                              ", not a standard rate such as 9600 or 115200";
        file.problem = where + "ASRL" + FormatInt(*number) + " = " + Quoted(value, 40) + " " +
                       problem + "; use ASRLn = DEVICE[,BAUD].";
        return false;
    }
    file.ports.push_back(PortsFileEntry{lineNumber, *number, *parsed.value});
    return true;
}

// Guards the four settings below. The setters write them and ProcessAliasSources copies them, each
// under this lock.
std::mutex g_hooksMutex;
std::string g_systemFile = kSystemPortsFile;
std::string g_defaultDevices = "/dev/ttyS";
std::optional<TrustRules> g_trustRules;
std::optional<ConsoleSources> g_consoleSources;

// Keeps a variable that is unset (nullopt) apart from one set to nothing (""). ResolveTrace
// depends on the difference.
std::optional<std::string> ProcessVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::string FileOrigin(const PortsFile& file, int line, const std::string& home) {
    return ShownPath(file.path, home) + ", line " + FormatInt(line);
}

// What happened, what to do, then which source said so.
std::string ConsoleRefused(int number, const std::string& device, const std::string& source) {
    const std::string asrl = "ASRL" + FormatInt(number);
    return Printable(device, 64) + " (" + asrl +
           "'s default) is the system console; not opened. Run qv5318-ports find, then "
           "qv5318-ports set " +
           asrl + " DEVICE (" + Printable(source, 64) + ").";
}

std::string CannotRead(const std::string& path, const std::string& home, int error) {
    return "Cannot read " + ShownPath(path, home) + ": " + std::strerror(error) + ".";
}

} // namespace

// In "ASRL3 = /dev/x#1 # lab" the # at index 14 follows an x and is passed over; the one at 17
// follows a blank, so 17 is returned.
std::size_t CommentStart(std::string_view line) {
    // Only after a blank, so that "/dev/x#1" keeps its #.
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The test for i == 0 must come first: it keeps line[i - 1] from reading before the line.
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::optional<int> ParseAliasName(std::string_view name) {
    constexpr std::string_view kSuffix = "::INSTR";
    // The length test keeps the subtraction from wrapping round on a name shorter than the suffix.
    // Either way ParsePortNumber is given a name that ends in ::INSTR.
    if (name.size() > kSuffix.size() &&
        EqualsIgnoringCase(name.substr(name.size() - kSuffix.size()), kSuffix)) {
        return ParsePortNumber(name);
    }
    return ParsePortNumber(std::string(name) + std::string(kSuffix));
}

// The pointer leads into `ports`, so it is good only until that vector next changes. ReadLine is
// done with it before it adds an entry.
const PortsFileEntry* PortsFile::Find(int number) const {
    for (const PortsFileEntry& entry : ports) {
        if (entry.number == number) {
            return &entry;
        }
    }
    return nullptr;
}

// Stops at the first bad line and drops the ports and trace read so far, so a file counts whole or
// not at all. `trust` stays Missing here; ReadPortsFile sets it.
PortsFile ParsePortsFile(std::string_view text, const std::string& path, const std::string& home) {
    PortsFile file;
    file.path = path;
    // Left in place, the mark would join the first name, or stand before a leading # and keep it
    // from starting a comment.
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // For "a\nbc" the first round finds end 1 and removes 2 characters, leaving "bc"; the
        // second finds no newline and takes the rest. A newline at the very end adds no further
        // line, while an empty line in between is counted.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!ReadLine(line, lineNumber, home, file)) {
            file.ports.clear();
            file.trace.reset();
            return file;
        }
    }
    return file;
}

PortsFile ReadPortsFile(const std::string& path, const std::string& home, Owners owners,
                        const TrustRules& rules) {
    PortsFile empty;
    empty.path = path;
    // SourcesFrom leaves the user file's path empty when it has no folder for it; that reads as a
    // missing file, without a problem.
    if (path.empty()) {
        return empty;
    }
    const auto shown = [&home](const std::string& named) { return ShownPath(named, home); };
    TrustedFile opened = OpenTrustedFile(path, owners, rules, shown);
    switch (opened.result) {
    case TrustedFile::Result::Missing:
        return empty;
    case TrustedFile::Result::Refused:
        empty.trust = PortsFile::Trust::Refused;
        empty.problem = std::move(opened.problem);
        return empty;
    case TrustedFile::Result::Unreadable:
        empty.unreadable = true;
        empty.problem = CannotRead(path, home, opened.error);
        return empty;
    case TrustedFile::Result::Opened:
        break;
    }
    empty.trust = PortsFile::Trust::Trusted;
    const int fd = opened.fd.Get();
    std::string text;
    char chunk[4096];
    int error = 0;
    // Reading goes on until the text is over the limit, which is how a file that is too large is
    // told from one of exactly 1048576 bytes. The text grows past the limit by at most one chunk,
    // 4096 bytes, whatever the file's size.
    while (text.size() <= kMaxPortsFileBytes) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A signal cut the read short before any data came; that is no error, so it is tried
        // again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    if (error != 0) {
        empty.problem = CannotRead(path, home, error);
        return empty;
    }
    if (text.size() > kMaxPortsFileBytes) {
        empty.problem = ShownPath(path, home) + " is larger than 1 MiB; is it the right file?";
        return empty;
    }
    PortsFile file = ParsePortsFile(text, path, home);
    // The parse built a new PortsFile whose trust is still Missing, so the verdict has to be set
    // again.
    file.trust = PortsFile::Trust::Trusted;
    return file;
}

std::string ShortPath(const std::string& path, const std::string& home) {
    // The character after home must be a slash: with home /home/u, "/home/u/x" becomes "~/x" but
    // "/home/u2/x" stays whole. The size test before it keeps that index inside the path.
    if (!home.empty() && home != "/" && path.starts_with(home) && path.size() > home.size() &&
        path[home.size()] == '/') {
        return "~" + path.substr(home.size());
    }
    return path;
}

std::string ShownPath(const std::string& path, const std::string& home) {
    return Printable(ShortPath(path, home), 128);
}

// XDG_CONFIG_HOME=/cfg gives /cfg/qv5318/ports.conf. If it is unset, empty or relative,
// HOME=/home/u gives /home/u/.config/qv5318/ports.conf. `variable` is moved into the result last,
// since it is called here first.
AliasSources SourcesFrom(std::function<std::optional<std::string>(const std::string&)> variable,
                         std::string systemFile) {
    AliasSources sources;
    const std::optional<std::string> home = variable("HOME");
    const std::optional<std::string> config = variable("XDG_CONFIG_HOME");
    sources.home = home.value_or("");
    // The XDG rule: a relative XDG_CONFIG_HOME is ignored.
    if (config && !config->empty() && config->front() == '/') {
        sources.userFile = *config + "/" + kUserPortsFile;
    } else if (!sources.home.empty()) {
        sources.userFile = sources.home + "/.config/" + kUserPortsFile;
    }
    sources.systemFile = std::move(systemFile);
    sources.variable = std::move(variable);
    return sources;
}

AliasSources ProcessAliasSources() {
    const std::lock_guard lock(g_hooksMutex);
    AliasSources sources = SourcesFrom(ProcessVariable, g_systemFile);
    sources.defaultDevices = g_defaultDevices;
    // Without an override the defaults of AliasSources stand.
    if (g_trustRules) {
        sources.trust = *g_trustRules;
    }
    if (g_consoleSources) {
        sources.consoles = *g_consoleSources;
    }
    return sources;
}

// This and the setters below act on later calls of ProcessAliasSources; sources already handed out
// keep their copies.
void SetSystemPortsFile(std::string path) {
    const std::lock_guard lock(g_hooksMutex);
    g_systemFile = std::move(path);
}

void SetDefaultDevices(std::string prefix) {
    const std::lock_guard lock(g_hooksMutex);
    g_defaultDevices = std::move(prefix);
}

void SetTrustRules(std::optional<TrustRules> rules) {
    const std::lock_guard lock(g_hooksMutex);
    g_trustRules = std::move(rules);
}

void SetConsoleSources(std::optional<ConsoleSources> sources) {
    const std::lock_guard lock(g_hooksMutex);
    g_consoleSources = std::move(sources);
}

AliasFiles LoadAliasFiles(const AliasSources& sources) {
    AliasFiles files;
    files.user =
        ReadPortsFile(sources.userFile, sources.home, Owners::UserOrAdministrator, sources.trust);
    files.system =
        ReadPortsFile(sources.systemFile, sources.home, Owners::AdministratorOnly, sources.trust);
    // The user file's problem hides the system file's. Since both files are read each time, a bad
    // line in the system file stops an open even when the user's file names the port.
    files.problem = !files.user.problem.empty() ? files.user.problem : files.system.problem;
    return files;
}

PortLookup ResolveAlias(int number, const AliasSources& sources, const AliasFiles& files) {
    PortLookup lookup;
    const std::string variable = PortVariable(number);
    const std::string asrl = "ASRL" + FormatInt(number);
    const std::optional<std::string> value = sources.variable(variable);
    if (!files.problem.empty()) {
        // A file that cannot be read says nothing against the variable that names the port; one
        // that others may change, or with a bad line, stops every open until it is mended.
        if (!value || !files.OnlyUnreadable()) {
            lookup.status = VI_ERROR_INV_RSRC_NAME;
            lookup.detail = files.problem;
            return lookup;
        }
        lookup.note = files.problem + " " + variable + " names the port.";
    }
    if (value) {
        const PortResolution resolved = ResolvePort(number, value->c_str());
        lookup.status = resolved.status;
        lookup.detail = resolved.detail;
        lookup.port = resolved.port;
        lookup.port.origin = variable;
        lookup.source = PortSource::Variable;
        return lookup;
    }
    // Without a variable, ResolvePort supplies the base settings, and the device is then replaced:
    // ASRL1 gets /dev/ttyS0 with the usual prefix. A file entry found below replaces this default
    // in turn.
    lookup.port = ResolvePort(number, nullptr).port;
    lookup.port.device = sources.defaultDevices + FormatInt(number - 1);
    // The order of the pairs is the precedence: the user's entry is found first and ends the
    // search.
    for (const auto& [file, source] :
         {std::pair{&files.user, PortSource::UserFile}, {&files.system, PortSource::SystemFile}}) {
        if (const PortsFileEntry* entry = file->Find(number)) {
            lookup.port.device = entry->value.device;
            lookup.port.baud = entry->value.baud;
            lookup.port.kind = entry->value.kind;
            lookup.port.address = entry->value.address;
            lookup.port.replyTimeoutMs = entry->value.replyTimeoutMs;
            lookup.port.origin = asrl + " in " + FileOrigin(*file, entry->line, sources.home);
            lookup.source = source;
            return lookup;
        }
    }
    const std::string& file = sources.userFile.empty() ? sources.systemFile : sources.userFile;
    // The file is cut in its middle, so that a long one (XDG_CONFIG_HOME outside HOME) leaves
    // the message room for how to pick another port, which ends it.
    lookup.port.origin = asrl + "'s default; " + asrl + " = DEVICE in " +
                         Printable(ShortPath(file, sources.home), kShownDefaultFile) + " or " +
                         variable + "=DEVICE picks another";
    return lookup;
}

// Needs no check for problems: a file that was refused, could not be read or has a bad line holds
// no trace.
std::optional<TraceSetting> ResolveTrace(const AliasSources& sources, const AliasFiles& files) {
    if (const std::optional<std::string> path = sources.variable(kTraceVariable)) {
        if (path->empty()) {
            return std::nullopt; // QV5318_TRACE= switches a file's trace off
        }
        return TraceSetting{*path, kTraceVariable};
    }
    for (const PortsFile* file : {&files.user, &files.system}) {
        if (file->trace) {
            return TraceSetting{*file->trace, FileOrigin(*file, file->traceLine, sources.home)};
        }
    }
    return std::nullopt;
}

std::string WithOtherPortHint(const std::string& detail, int number, std::size_t room) {
    const std::string asrl = "ASRL" + FormatInt(number);
    std::string hinted = detail + " It is " + asrl + "'s default; qv5318-ports set " + asrl +
                         " DEVICE picks another.";
    // The hint is added whole or not at all. For ASRL3 it takes 68 characters, so with room 100 a
    // detail of 32 gets it and one of 33 does not.
    return hinted.size() <= room ? hinted : detail;
}

Outcome RefuseConsoleDefault(const PortLookup& lookup, const AliasSources& sources) {
    // A failed lookup keeps its own error, and a console that a variable or a file names on
    // purpose is let through.
    if (!lookup.Ok() || lookup.source != PortSource::Default) {
        return Outcome{};
    }
    if (const std::optional<std::string> source =
            SystemConsoleSource(lookup.port.device, sources.consoles)) {
        return Outcome{VI_ERROR_RSRC_NFOUND,
                       ConsoleRefused(lookup.port.number, lookup.port.device, *source)};
    }
    return Outcome{};
}

OpenSettings LookUpOpenSettings(int number, const AliasSources& sources) {
    // Read once for both questions, so the port and the trace come from the same state of the
    // files.
    const AliasFiles files = LoadAliasFiles(sources);
    OpenSettings settings;
    settings.lookup = ResolveAlias(number, sources, files);
    if (Outcome refused = RefuseConsoleDefault(settings.lookup, sources); !refused.Ok()) {
        // The cast assigns just the status and detail; the port, source and note of the lookup
        // stay for the caller.
        static_cast<Outcome&>(settings.lookup) = std::move(refused);
        return settings;
    }
    if (settings.lookup.Ok()) {
        settings.trace = ResolveTrace(sources, files);
    }
    return settings;
}

} // namespace qv5318
