// The Qt window behind a fw::Dialog: turns Qt's events into the dialog's messages.
#pragma once

#include <QDialog>

namespace fw {

class Dialog;

class DialogWindow : public QDialog {
    Q_OBJECT
public:
    DialogWindow(Dialog& owner, QWidget* parent, Qt::WindowFlags flags);
    ~DialogWindow() override;

    // For a template without a default button. Qt then makes one of its own, the first push
    // button after the focus, and draws it as the default whenever the focus is on no push
    // button, although Enter there sends OK: from now on only a focused push button looks like
    // the one Enter presses.
    void ShowOnlyAFocusedButtonAsDefault();

    void accept() override;
    void reject() override;
    // What the framework's own paint handling does.
    void DefaultPaint(QPaintEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Dialog& m_owner;
    QMetaObject::Connection m_focusWatch;
};

} // namespace fw
