// Port aliases: which device ASRLn::INSTR opens. QV5318_ASRLn wins, then the user's ports.conf,
// then the system's, then /dev/ttyS<n-1>. A ports.conf holds "ASRLn = DEVICE[,BAUD]" and
// "trace = FILE" lines, # comments and blank lines.
#pragma once

#include "FileTrust.h"
#include "PortAccess.h"
#include "ResourceName.h"

#include <QV5318.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv5318 {

inline constexpr const char* kSystemPortsFile = "/etc/qv5318/ports.conf";
inline constexpr const char* kTraceVariable = "QV5318_TRACE";
inline constexpr const char* kUserPortsFile = "qv5318/ports.conf"; // under the config home
// The largest ports.conf the driver reads; a larger one is taken for the wrong file.
inline constexpr std::size_t kMaxPortsFileBytes = 1 << 20;
// Editors on some desktops start a UTF-8 file with it; it is not part of the first line.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where a line's comment starts: at a # that begins the line or follows a blank; npos for none.
std::size_t CommentStart(std::string_view line);

// The port number of a ports.conf name: "ASRL3" or "asrl3::INSTR".
std::optional<int> ParseAliasName(std::string_view name);

struct PortsFileEntry {
    int line = 0;
    int number = 0;
    PortValue value;
};

struct PortsFile {
    // Missing: not there, read as empty. Refused: others may change it (FileTrust.h), so none of
    // it is used and `problem` says why. Trusted: read, though a line may still be bad.
    enum class Trust { Missing, Trusted, Refused };

    std::string path;
    Trust trust = Trust::Missing;
    std::vector<PortsFileEntry> ports;
    std::optional<std::string> trace;
    int traceLine = 0;
    // Why the file cannot be used ("~/.config/qv5318/ports.conf, line 3: ..."); empty when good.
    std::string problem;
    // It is there but cannot be read (permission denied, say): `problem` says so. A variable
    // QV5318_ASRLn still names its port; any other open fails.
    bool unreadable = false;

    const PortsFileEntry* Find(int number) const;
};

// `home` is for "~/" in trace paths and messages; empty when unknown.
PortsFile ParsePortsFile(std::string_view text, const std::string& path, const std::string& home);
// A missing file is an empty one; one that cannot be read, or that others than `owners` may
// change, has a problem.
PortsFile ReadPortsFile(const std::string& path, const std::string& home, Owners owners,
                        const TrustRules& rules);

// What the lookup reads: the environment and the two files, the process's own or a test's.
struct AliasSources {
    std::function<std::optional<std::string>(const std::string& name)> variable;
    std::string userFile; // empty when neither XDG_CONFIG_HOME nor HOME is set
    std::string systemFile = kSystemPortsFile;
    std::string defaultDevices = "/dev/ttyS"; // port n's default is this and n-1
    std::string home;
    TrustRules trust = ProcessTrustRules(); // which files may be read
    ConsoleSources consoles;                // which default device is the system console
};

// The user file from XDG_CONFIG_HOME (or HOME/.config) as `variable` gives them.
AliasSources SourcesFrom(std::function<std::optional<std::string>(const std::string&)> variable,
                         std::string systemFile = kSystemPortsFile);
// This process's environment, with the system file and default devices the hooks below gave.
AliasSources ProcessAliasSources();
// Let tests of the whole driver point the system file and the default devices elsewhere, and
// judge files by rules of their own (nothing: the process's own).
void SetSystemPortsFile(std::string path);
void SetDefaultDevices(std::string prefix);
void SetTrustRules(std::optional<TrustRules> rules);
void SetConsoleSources(std::optional<ConsoleSources> sources);

// The path with the home folder written as "~", for messages.
std::string ShortPath(const std::string& path, const std::string& home);
// The same made safe for a message: control and non-ASCII bytes escaped, a long path cut.
std::string ShownPath(const std::string& path, const std::string& home);

enum class PortSource { Variable, UserFile, SystemFile, Default };

struct AliasFiles {
    PortsFile user;
    PortsFile system;
    std::string problem; // the first file's problem, if any

    // Whether every file with a problem merely cannot be read: a variable QV5318_ASRLn still
    // names its port then.
    bool OnlyUnreadable() const {
        return (user.problem.empty() || user.unreadable) &&
               (system.problem.empty() || system.unreadable);
    }
};

AliasFiles LoadAliasFiles(const AliasSources& sources);

// On failure the detail says which file and line, or which variable, is wrong.
struct PortLookup : Outcome {
    PortConfig port; // port.origin says where it came from, for messages
    PortSource source = PortSource::Default;
    // A ports.conf that could not be read and was passed over, the variable naming the port;
    // the open writes it to its trace.
    std::string note;
};

PortLookup ResolveAlias(int number, const AliasSources& sources, const AliasFiles& files);

struct TraceSetting {
    std::string path;
    std::string origin; // "QV5318_TRACE", "~/.config/qv5318/ports.conf, line 2"
};

std::optional<TraceSetting> ResolveTrace(const AliasSources& sources, const AliasFiles& files);

// For a default port that opened but did not answer as a QV5318, which may be the wrong port:
// the detail (which names the device) with how to pick another, when that still fits in `room`
// characters; else the detail as it is.
std::string WithOtherPortHint(const std::string& detail, int number, std::size_t room);

// A default port that is the system console is not opened: *IDN? would go to its login prompt
// and the kernel's messages would come back as replies. The refusal says how to pick the port.
// Success for any other lookup.
Outcome RefuseConsoleDefault(const PortLookup& lookup, const AliasSources& sources);

// Everything an open needs: the port, and the trace file if one is set.
struct OpenSettings {
    PortLookup lookup;
    std::optional<TraceSetting> trace;
};

OpenSettings LookUpOpenSettings(int number, const AliasSources& sources);

} // namespace qv5318
