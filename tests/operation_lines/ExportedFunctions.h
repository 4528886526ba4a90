// The functions a shared library exports, read from its dynamic symbol table: what the driver's
// version script (qv5318_driver/exports.map) lets out, so no list of them is kept by hand.
#pragma once

#include <string>
#include <vector>

namespace operation_lines {

// The names of the global functions the ELF file at `path` defines in its dynamic symbol table,
// in table order. Throws std::runtime_error when the file is not a readable ELF file.
std::vector<std::string> ExportedFunctions(const std::string& path);

} // namespace operation_lines
