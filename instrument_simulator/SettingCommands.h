// The commands that set and query one setting, of each listed channel or of the instrument as a
// whole: a row a setting.
#pragma once

#include "CommandTable.h"

#include <vector>

namespace qvsim {

std::vector<CommandEntry> SettingCommands();

} // namespace qvsim
