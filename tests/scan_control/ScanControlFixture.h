// A scan dialog without a window: it records the window requests the scan operations make.
#pragma once

#include "PressMessages.h"
#include "RecordingDriver.h"
#include "ScanControl.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

struct WindowRequest {
    std::string kind; // "refresh", "enable" or "append"
    std::string text; // the row, the button, or the status text shown by a refresh
    bool operator==(const WindowRequest&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const WindowRequest& request) {
    return out << request.kind << " '" << request.text << "'";
}

using press_messages::Next;
using press_messages::Press;

// What the status field shows: the driver's (or an earlier press's) message as it came, then
// the dialog's line `next` for `press`. The catalogue's own test holds the words of each line.
inline std::string Shown(Press press, Next next, const std::string& message,
                         press_messages::Facts facts = {}) {
    return press_messages::FieldText(message, press_messages::Line(press, next, facts));
}

class HeadlessScanDialog : public CScanControl {
public:
    std::vector<WindowRequest> requests;

    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const WindowRequest& request : requests) {
            if (request.kind == "append") {
                rows.push_back(request.text);
            }
        }
        return rows;
    }
    std::vector<std::string> EnabledButtons() const {
        std::vector<std::string> buttons;
        for (const WindowRequest& request : requests) {
            if (request.kind == "enable") {
                buttons.push_back(request.text);
            }
        }
        return buttons;
    }
    void SetStatusText(std::string text) { m_strStatus = std::move(text); }

protected:
    void RefreshControls() override { requests.push_back({"refresh", m_strStatus}); }
    void EnableButton(ScanButton button) override {
        requests.push_back(
            {"enable", button == ScanButton::SetupScan ? "Setup Scan" : "Start Scan"});
    }
    void AppendReading(const std::string& text) override { requests.push_back({"append", text}); }
};

class ScanControlTest : public ::testing::Test {
protected:
    using Recorder = recording_driver::Recorder;

    void SetUp() override {
        Recorder::Get().Reset();
        dialog.InitDisplayedFields();
    }

    static Recorder& Driver() { return Recorder::Get(); }
    static std::vector<recording_driver::Call> CallsOf(const std::string& operation) {
        std::vector<recording_driver::Call> calls;
        for (const auto& call : Driver().Calls()) {
            if (call.operation == operation) {
                calls.push_back(call);
            }
        }
        return calls;
    }

    HeadlessScanDialog dialog;
};
