#include "Messages.h"

#include <array>
#include <utility>

namespace qv5318 {
namespace {

using enum Cause;

// What happened and what to do take well under half of a message, so that the detail after them
// fits its 255 characters too (a test holds each pair to 110).
constexpr std::array kCatalogue{
    CauseWording{NoSuchPort, VI_ERROR_RSRC_NFOUND, "The serial port was not found.",
                 "Plug in the instrument, or set the port (qv5318-ports set)."},
    CauseWording{NotASerialDevice, VI_ERROR_RSRC_NFOUND, "The port is not a serial device.",
                 "Set it to the instrument's serial device (qv5318-ports set)."},
    CauseWording{ConnectionRefused, VI_ERROR_RSRC_NFOUND,
                 "The network line refused the connection.",
                 "Check that its device server runs and serves that port."},
    CauseWording{PortSetWrongly, VI_ERROR_INV_RSRC_NAME, "The serial port is set wrongly.",
                 "Correct the setting:"},
    CauseWording{PortBusy, VI_ERROR_RSRC_BUSY, "The serial port is in use.",
                 "Close what holds it, then open the session again."},
    CauseWording{NoPermission, VI_ERROR_RSRC_BUSY, "You may not open the serial port.",
                 "Ask for access, then open the session again."},
    CauseWording{PortFailed, VI_ERROR_IO, "The serial port failed.",
                 "Check the cable and adapter, then open the session again."},
    CauseWording{NoAnswer, VI_ERROR_TMO, "The instrument did not answer.",
                 "Check that it is on and connected, at the port's baud rate."},
    CauseWording{AnswerBrokeOff, VI_ERROR_TMO, "The instrument's answer broke off.",
                 "Check the cable, then try again."},
    CauseWording{WrongLineEnd, VI_ERROR_TMO, "The instrument ends its lines with CR alone.",
                 "Set its line end to LF."},
    CauseWording{StillBusy, VI_ERROR_TMO, "The instrument is still busy with a scan.",
                 "Wait for the scan to end, then fetch; each call tries again."},
    CauseWording{OutOfTurn, VI_ERROR_TMO, "The instrument sends lines nobody asked for.",
                 "See that no other program uses the port; each call tries again."},
    CauseWording{ScanNotFinished, IVIDMM_ERROR_MAX_TIME_EXCEEDED,
                 "The scan did not finish in time.",
                 "Fetch again, or allow a longer maximum time."},
    CauseWording{GarbledAnswer, IVI_ERROR_UNEXPECTED_RESPONSE,
                 "The instrument's answer could not be read.",
                 "Check its baud rate and the cable, then try again."},
    CauseWording{GarbledIdentity, IVI_ERROR_ID_QUERY_FAILED, "The instrument's answer was garbled.",
                 "Set the port to the instrument's baud rate, and check the cable."},
    CauseWording{TelnetOnRawLine, IVI_ERROR_ID_QUERY_FAILED,
                 "A telnet server answered the raw network line.",
                 "Write rfc2217:// for this port, or use the server's raw port."},
    CauseWording{AnotherInstrument, IVI_ERROR_ID_QUERY_FAILED,
                 "The device on the port is not a QV5318.",
                 "Connect the QV5318, or set its port (qv5318-ports find)."},
    CauseWording{ResetNotConfirmed, IVI_ERROR_RESET_FAILED,
                 "The instrument did not confirm its reset.",
                 "Open the session again; if that fails, switch it off and on."},
    CauseWording{LostConnection, VI_ERROR_CONN_LOST, "The connection to the instrument was lost.",
                 "Check the cable or adapter, then open the session again."},
    CauseWording{InstrumentError, IVI_ERROR_INSTRUMENT_STATUS, "The instrument reported an error.",
                 "Correct what it names, then try again:"},
    CauseWording{RefusedSetting, IVI_ERROR_INSTRUMENT_STATUS, "The instrument refused a setting.",
                 "Correct what it names, then configure again:"},
    CauseWording{ResetSettings, IVI_ERROR_INSTRUMENT_STATUS,
                 "The instrument refused: its settings are the reset's.",
                 "Configure the measurement, then start again:"},
    CauseWording{StartFailed, IVI_ERROR_INSTRUMENT_STATUS,
                 "No readings were fetched, as the scan did not start.", "Start the scan again."},
    CauseWording{OverRange, IVIDMM_WARN_OVER_RANGE,
                 "A reading is an overload: beyond the range, or an open thermocouple.",
                 "Check the thermocouple's wiring."},
    CauseWording{FewerReadings, IVI_ERROR_UNEXPECTED_RESPONSE,
                 "Fewer readings came than the scan takes.",
                 "Fetch again; if it repeats, check the cable."},
    CauseWording{MoreReadings, IVI_ERROR_UNEXPECTED_RESPONSE,
                 "More readings came than the scan takes.",
                 "Configure the scan again; see that no other program uses it."},
    CauseWording{NoReadings, IVI_ERROR_UNEXPECTED_RESPONSE, "No readings came.",
                 "Start a scan before fetching it."},
    CauseWording{NoSession, VI_ERROR_INV_OBJECT, "No session is open.",
                 "Open one with QV5318_InitWithOptions first."},
    CauseWording{ClosedWhileWaiting, VI_ERROR_INV_OBJECT,
                 "The session was closed while it waited for the instrument.",
                 "Open a session again."},
    CauseWording{PortNotOpened, VI_ERROR_RSRC_NFOUND, "The instrument's port was not found.",
                 "Check how the port is set (qv5318-ports show)."},
    CauseWording{BadResourceName, VI_ERROR_INV_RSRC_NAME,
                 "The resource name is not one the driver opens.", "Correct it:"},
    CauseWording{PortNotHad, VI_ERROR_RSRC_BUSY, "The serial port could not be had.",
                 "Free it or get access to it, then open the session again."},
    CauseWording{NoAnswerInTime, VI_ERROR_TMO, "The instrument did not answer in time.",
                 "Check that it is on and connected, then try again."},
    CauseWording{NotConfirmedAsQV5318, IVI_ERROR_ID_QUERY_FAILED,
                 "The instrument did not answer as a QV5318.",
                 "Connect the QV5318, or set its port (qv5318-ports find)."},
};

// The plain words of a status for a text no cause worded: the status's meaning where several
// causes share it, else its one cause. A status missing here (a wrong argument, an option the
// driver does not know) keeps its standard text: it speaks to the program's author.
constexpr std::array kPlainWordings{
    std::pair{VI_ERROR_RSRC_NFOUND, PortNotOpened},
    std::pair{VI_ERROR_INV_RSRC_NAME, BadResourceName},
    std::pair{VI_ERROR_RSRC_BUSY, PortNotHad},
    std::pair{VI_ERROR_IO, PortFailed},
    std::pair{VI_ERROR_TMO, NoAnswerInTime},
    std::pair{IVIDMM_ERROR_MAX_TIME_EXCEEDED, ScanNotFinished},
    std::pair{IVI_ERROR_UNEXPECTED_RESPONSE, GarbledAnswer},
    std::pair{IVI_ERROR_ID_QUERY_FAILED, NotConfirmedAsQV5318},
    std::pair{IVI_ERROR_RESET_FAILED, ResetNotConfirmed},
    std::pair{VI_ERROR_CONN_LOST, LostConnection},
    std::pair{IVI_ERROR_INSTRUMENT_STATUS, InstrumentError},
    std::pair{IVIDMM_WARN_OVER_RANGE, OverRange},
    std::pair{VI_ERROR_INV_OBJECT, NoSession},
};

} // namespace

std::span<const CauseWording> MessageCatalogue() {
    return kCatalogue;
}

const CauseWording& WordingOf(Cause cause) {
    for (const CauseWording& wording : kCatalogue) {
        if (wording.cause == cause) {
            return wording;
        }
    }
    return kCatalogue.front(); // every cause is in the table; a test sees to it
}

std::string Explain(Cause cause, std::string_view detail, std::string_view todo) {
    const CauseWording& wording = WordingOf(cause);
    std::string text = wording.happened;
    text += ' ';
    text += todo.empty() ? std::string_view(wording.todo) : todo;
    if (!detail.empty()) {
        text += ' ';
        text += detail;
    }
    return text;
}

std::string_view DetailOf(std::string_view text) {
    for (const CauseWording& wording : kCatalogue) {
        const std::string lead = Explain(wording.cause, {});
        if (text.starts_with(lead + ' ')) {
            return text.substr(lead.size() + 1);
        }
    }
    return text;
}

std::string Reword(std::string_view text, Cause from, Cause to) {
    const std::string lead = Explain(from, {});
    if (!text.starts_with(lead)) {
        return std::string(text);
    }
    return Explain(to, {}) + std::string(text.substr(lead.size()));
}

bool IsExplained(std::string_view text) {
    for (const CauseWording& wording : kCatalogue) {
        if (text.starts_with(wording.happened)) {
            return true;
        }
    }
    return false;
}

const CauseWording* PlainWordingOf(ViStatus status) {
    for (const auto& [code, cause] : kPlainWordings) {
        if (code == status) {
            return &WordingOf(cause);
        }
    }
    return nullptr;
}

Outcome Explained(Cause cause, std::string_view detail, std::string_view todo) {
    return Outcome{WordingOf(cause).status, Explain(cause, detail, todo)};
}

} // namespace qv5318
