// The part of QV5318_InitWithOptions after the link is open, for the unit tests to call with a
// scripted transport.
#pragma once

#include "Options.h"
#include "Transport.h"

#include <QV5318.h>
#include <memory>

namespace qv5318 {

// Identifies and resets the instrument as asked, then hands out the session. Never throws.
ViStatus OpenSession(std::unique_ptr<Transport> transport, const Options& options, bool idQuery,
                     bool reset, ViSession* newSession);

} // namespace qv5318
