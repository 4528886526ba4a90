// State of the scan dialog and the operations behind its buttons, free of window code.
//
// The dialog window derives from CScanControl and carries out the three window requests;
// the operations reach the instrument only through the driver's C interface.
#pragma once

#include "PressMessages.h"
#include "QV5318.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// The two buttons the scan operations can enable.
enum class ScanButton { SetupScan, StartScan };

class CScanControl {
public:
    static constexpr int kReadingCapacity = 800;
    static constexpr int kRowsPerScan = 10;

    CScanControl(const CScanControl&) = delete;
    CScanControl& operator=(const CScanControl&) = delete;
    virtual ~CScanControl() = default;

    // Every press that fails shows in the status field the driver's message as the driver wrote
    // it, then one line of press_messages saying which button to press next; a press that
    // succeeded wholly clears a message an earlier failure left.

    // Initialize Device: opens a new session, closing the one an earlier press opened.
    void OnInitializeDevice();
    // Shows why Initialize Device failed with `status`: the lead of its cause, then the driver's
    // message for it.
    void ReportStatus(ViStatus status);
    // Setup Scan: the fixed thermocouple configuration, whatever each call returns.
    void OnSetupScan();
    // Start Scan: starts the scan, fetches it and appends ten rows to the readings list. Besides
    // its own failures it shows when the readings follow a failed Setup Scan, or an open (whose
    // reset undoes the setup) with no Setup Scan since, and when rows show no reading or
    // OVERLOAD.
    void OnStartScan();
    // The driver half of the window's teardown: closes the session, if one was ever asked for.
    void CloseSession();

    // The values the dialog shows once it is initialised; also forgets any session cell.
    void InitDisplayedFields();

    // What row `row` of the readings list stands for: each press appends one row per scan
    // entry in entry order, and entry i is the reading of channel 101 + i.
    static std::string DescribeRow(int row, const std::string& text);
    // All rows as a table to paste elsewhere: a header line, then one tab-separated line per row
    // with its scan (press), channel, reading and unit.
    static std::string ReadingsTable(const std::vector<std::string>& rows);

    // Read-only views for the window and for tests.
    const std::string& Resource() const { return m_strResource; }
    int StartChannel() const { return m_nStartChan; }
    int StopChannel() const { return m_nStopChan; }
    const std::string& StatusText() const { return m_strStatus; }
    ViStatus LastStatus() const { return m_status; }
    const ViSession* SessionCell() const { return m_pSession.get(); }
    const std::array<ViReal64, kReadingCapacity>& Readings() const { return m_readings; }

protected:
    CScanControl();

    // Copies the displayed fields into their controls; never reads the controls.
    virtual void RefreshControls() = 0;
    // Makes one button usable; nothing disables a button again.
    virtual void EnableButton(ScanButton button) = 0;
    // Adds one row at the end of the readings list.
    virtual void AppendReading(const std::string& text) = 0;

    // The dialog's state, in declaration order. The window's field exchange binds the display
    // values (resource, channels, status) to its controls.
    std::array<ViReal64, kReadingCapacity> m_readings;
    std::unique_ptr<ViSession> m_pSession; // the newest session cell; null before any open
    ViStatus m_status = VI_SUCCESS;
    std::string m_strResource;
    int m_nStartChan = 0;
    int m_nStopChan = 0;
    std::string m_strStatus;

private:
    ViSession HeldSession() const { return m_pSession ? *m_pSession : VI_NULL; }
    // The driver's message for `status`, asked for with the held session.
    std::string DriverMessage(ViStatus status) const;
    // What the field shows for a failure: the message that says what happened, then the line
    // that says which button next.
    struct Failure {
        std::string message;
        std::string line;
        std::string Text() const { return press_messages::FieldText(message, line); }
    };
    // Why a Setup Scan or Start Scan call failed with `status`: the driver's message, or, when
    // the latest Initialize Device opened nothing, that press's own message (the driver can only
    // say that session VI_NULL is not open, which would hide it).
    Failure PressFailure(press_messages::Press press, ViStatus status) const;
    // What a Start Scan whose driver calls went through shows: the readings' own doubts (reset
    // settings, a failed setup, missing rows, OVERLOAD, a warning), or nothing.
    std::string ReadingsNote(ViStatus fetched, int delivered) const;
    // Shows `text` in the status field.
    void ShowStatusText(std::string text);
    // After a press that succeeded wholly: an earlier failure's message goes, nothing else moves.
    void ClearFailureMessage();

    std::string m_strOpenFailure;   // what the latest Initialize Device showed when it failed
    bool m_bSetUpSinceOpen = false; // whether Setup Scan ran after the latest successful open
    std::string m_strSetupFailure;  // the latest Setup Scan's first failure; empty: none
};
