// The soak's judgement of one driver call against the relay's ground truth.
//
// A call that fails is never a wrong success (whether it should have failed is for the line-fault
// table). A call that returns success or a warning is held to what really crossed:
//
//  1. Its own reply. Take the last line with a query that the driver wrote during the call (the
//     command, or a fetch's marker behind an owed reply). That line must have reached the
//     instrument; the instrument must have queued no error for it (it did not refuse the line,
//     as it arrived, nor any command in it); it must, as it arrived, ask for a reply; and the
//     instrument's genuine reply to it must have been written to the driver, to its last byte,
//     before the call returned. Otherwise the call rests on a reply that was not its own:
//     another line's, a stray one, or none.
//  2. Its own scan (a fetch). The readings must equal, value for value and in number, the
//     readings field of the instrument's genuine reply to a FETC? that it received after an INIT
//     that started a scan, where that INIT was written by this Start Scan press (its Initiate,
//     or the fetch). Since the relay lets no INIT reach a running scan, the instrument's stored
//     readings change exactly at such an INIT (or vanish, at *RST or a refused INIT), so any
//     other readings are an earlier scan's, or were never sent by the instrument (a reading
//     that lost a digit on the line among them).
//
// Counted apart, not as wrong, are successes that rest on a fault no driver can see: a digit
// changed into another (an 8N1 frame shows no error; the readings then equal the changed copy
// the driver got); a command that lost a byte and arrived as another valid command
// (`TEMP:RES 00001`), which only reading every setting back would show; and a status reply
// that lost a byte of its text, whose status is still the instrument's.
#pragma once

#include "GroundTruth.h"

#include <QV5318.h>
#include <chrono>
#include <string>
#include <vector>

namespace fault_relay {

struct CallRecord {
    CallId id = 0;
    std::string name; // "open", "setup step 3", "initiate", "fetch", "close"
    ViStatus status = VI_SUCCESS;
    Clock::time_point begin;
    Clock::time_point end;
    std::chrono::milliseconds bound{0};
    bool fetch = false;
    CallId pressBegin = 0;          // a fetch: the first call of its Start Scan press
    std::vector<ViReal64> readings; // a fetch: what it stored, *actualPoints of them
};

enum class Verdict {
    Fine,
    Undetectable, // rests on a fault no driver can see (see above)
    Wrong,        // succeeded with another command's reply or another scan's readings
};

struct Judgement {
    Verdict verdict = Verdict::Fine;
    std::string reason;
};

Judgement JudgeCall(const GroundTruth& truth, const CallRecord& call);

// The readings field of a reply (up to the first ';'), read as the instrument writes numbers;
// an over-range value (9.9E37 or more) is NaN, as the driver stores it. Empty when a field is
// not a number.
std::vector<double> ReadingsOf(const std::string& reply);

} // namespace fault_relay
