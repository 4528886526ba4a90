// QV5318_FetchMultiPoint's work once its arguments are checked: the readings of the last scan,
// waited for within `maximumTimeMs` (-1: without limit), taken when two copies agree.
#pragma once

#include "Outcome.h"
#include "Session.h"

#include <QV5318.h>
#include <span>

namespace qv5318 {

Outcome FetchReadings(Session& s, std::span<double> readings, ViInt32* actualPoints,
                      ViInt32 maximumTimeMs);

} // namespace qv5318
