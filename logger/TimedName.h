// File names with strftime fields, filled in from the time of a row in UTC: log-%Y-%m-%d.csv
// is a file a day, log-%Y-%m-%dT%H.csv one an hour. Only numeric fields are taken, so that a
// name never depends on the locale.
#pragma once

#include "TimeText.h"

#include <string>

namespace qvlog {

// The fields a name may hold, for messages and the help: "%Y %m %d ...".
const char* TimedNameFields();

// Why `pattern` is no file name of this kind ("" when it is): a % that starts no field taken.
std::string TimedNameProblem(const std::string& pattern);

// Whether it holds a field, so that the file changes with time.
bool HasTimeFields(const std::string& pattern);

// The name for `time`; %% is a %.
std::string TimedName(const std::string& pattern, SystemTime time);

} // namespace qvlog
