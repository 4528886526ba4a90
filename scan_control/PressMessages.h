// The dialog's part of the message catalogue. The status field shows the driver's message first,
// as the driver wrote it (it says what happened, what to do and the detail), and then one line of
// what only the dialog knows: which button to press next, or what the press's rows show. A line
// never names a cause of its own, so the driver's words stay the one account of what happened.
#pragma once

#include "QV5318.h"

#include <span>
#include <string>
#include <vector>

namespace press_messages {

// The three buttons, each of which can fail.
enum class Press { InitializeDevice, SetupScan, StartScan };

// What the dialog's line says. Which one follows a driver status depends on the status's class
// alone (is the session spent? did the instrument refuse the scan?), never on a guess at which of
// the causes sharing a status it was: every cause of one status takes the same button next.
enum class Next {
    Again,            // the same button again
    Reopen,           // the session is spent: Initialize Device, then Setup Scan
    SetupThenStart,   // the instrument refused the scan
    NoSession,        // the latest Initialize Device failed; its message is above
    AfterFailedSetup, // readings after a Setup Scan that failed; the setup's message is above
    AfterReset,       // the scan refused after a reset with no Setup Scan since
    ResetSettings,    // readings taken with the reset's settings
    FewerReadings,    // fewer than ten rows have a reading
    Overload,         // a row shows OVERLOAD
};

// A new line is one row of the catalogue in PressMessages.cpp (and docs/messages.md). Placeholders:
// {count} (readings delivered) and {channels} ("channel 104", "channels 101 to 103").
struct Wording {
    Press press;
    Next next;
    const char* line;
};

// Every wording, for the tests and the documentation's table.
std::span<const Wording> Catalogue();

// The line that follows the driver's message for `status` on `press`.
Next NextOfStatus(Press press, ViStatus status);

// What only the dialog knows of a press, for the placeholders.
struct Facts {
    int delivered = 0;
    std::vector<int> overloadChannels;
};

// The line of `next` on `press` with its placeholders filled; a pairing the catalogue lacks gets
// the press's Again line.
std::string Line(Press press, Next next, const Facts& facts = {});

// The status field's text: the driver's message as it wrote it, then the dialog's line on a line
// of its own; either alone when the other is empty.
std::string FieldText(const std::string& message, const std::string& line);

} // namespace press_messages
