// The dialog's part of the message catalogue: for each cause a press can meet, what happened in
// the user's words and which button to press next. This lead opens the status field; the driver's
// message, which names the device, the command and the instrument's own words, follows it on the
// next line. A cause has one wording, so the same fault reads the same on every press.
#pragma once

#include "QV5318.h"

#include <span>
#include <string>
#include <vector>

namespace press_messages {

// The three buttons, each of which can meet a cause.
enum class Press { InitializeDevice, SetupScan, StartScan };

enum class Cause {
    PortNotFound,    // no such port, or one set wrongly
    PortUnavailable, // the port is in use, or the user may not open it
    PortFailed,      // the port itself failed
    NoAnswer,
    ScanNotFinished, // the readings did not come within the fetch's time
    GarbledAnswer,
    OtherInstrument, // something answered that is not the instrument
    ResetFailed,
    ConnectionLost, // hang-up, cable out, adapter gone: the session is spent
    InstrumentError,
    StartRefusedAfterReset, // the instrument refused the scan after a reset with no setup since
    Overload,               // a reading over range, or an open thermocouple
    FewerReadings,
    ResetSettings,    // readings taken with the settings of the open's reset
    AfterFailedSetup, // readings after a Setup Scan that failed; the setup's message follows
    NoSession,        // the last Initialize Device failed; its message follows
    Other,
};

// The lead of `cause` met on `press`. Placeholders: {count} (readings delivered) and
// {channels} ("channel 104", "channels 104 and 107", "channels 101 to 103").
struct Wording {
    Press press;
    Cause cause;
    const char* lead;
};

// Every wording, for the tests and the documentation's table.
std::span<const Wording> Catalogue();

// The cause a driver status stands for, as far as the status alone tells.
Cause CauseOfStatus(ViStatus status);

// What only the dialog knows of a press, for the placeholders.
struct Facts {
    int delivered = 0;
    std::vector<int> overloadChannels;
};

// The lead of `cause` on `press` with its placeholders filled; a pairing the catalogue lacks
// gets the press's Other lead.
std::string Lead(Press press, Cause cause, const Facts& facts = {});

// The status field's text: the lead, then the detail on a line of its own when there is one.
std::string WithDetail(const std::string& lead, const std::string& detail);

} // namespace press_messages
