// What the subcommands of qv5318-ports share: exit statuses, the output streams, the alias
// sources of the tool's context and small argument and column helpers.
#pragma once

#include "PortAliases.h"
#include "PortsTool.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qv5318_ports {

inline constexpr const char* kProgram = "qv5318-ports";
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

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

qv5318::AliasSources SourcesOf(const ToolContext& context);

// A path on a line of standard output, which a user copies into set or a ports.conf: whole
// however long, its bytes a terminal would act on escaped as every outside text is. Notes on
// standard error cut a long path in its middle instead.
std::string WholePath(const std::string& path);

// The text padded with blanks to `width` columns.
std::string Padded(std::string text, std::size_t width);

// "--name=value" or "--name value"; false when `arguments[i]` is not this option.
bool TakeOption(const std::vector<std::string>& arguments, std::size_t& i, const std::string& name,
                std::optional<std::string>& value, bool& missing);

// The subcommands, each in a file of its own.
int List(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io);
int Find(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io);
int Set(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io);
int Show(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io);

} // namespace qv5318_ports
