// Field exchange: copies values between a dialog's fields and its controls, either way.
//
// Toward the controls it only writes. From the controls it parses and checks; the first value
// that fails shows a message, puts the focus on its control and makes the rest of the exchange
// do nothing, so the dialog can stay open. (A number is stored before its range is checked.)
#pragma once

#include <string>

class QString;
class QWidget;

namespace fw {

class Control;
class Dialog;

class DataExchange {
public:
    DataExchange(Dialog& dialog, bool readBack);

    bool Failed() const { return m_failed; }

    // Attaches control `id` to `control` the first time; later exchanges leave it attached.
    void Control(int id, fw::Control& control);
    // The control's text with a text field.
    void Text(int id, std::string& value);
    // The control's text with an integer field, written and read as a decimal number.
    void Int(int id, int& value);
    // When reading back: `value` (just read by Int) must lie in [min, max].
    void IntRange(int value, int min, int max);

private:
    QWidget* Prepare(int id);
    void Fail(const QString& message);

    Dialog& m_dialog;
    bool m_save;
    bool m_failed = false;
    QWidget* m_lastControl = nullptr;
};

} // namespace fw
