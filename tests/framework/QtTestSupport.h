// Shared pieces of the Qt tests: a main that creates the application, and helpers that act on
// windows which appear while a modal loop runs, so no test waits for a person.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QTimer;

namespace qt_test_support {

// One pending WhenWidgetAppears: whether it has acted, and a way to wait for that.
class Watch {
public:
    struct State {
        bool acted = false;
        QTimer* timer = nullptr; // null once the watch has acted or given up
    };
    explicit Watch(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    bool Acted() const { return m_state->acted; }
    // Runs the event loop until the watch has acted or `timeoutMs` passed; on a timeout it
    // stops the watch, so it cannot act on a widget meant for a later step.
    bool WaitActed(int timeoutMs = 10000) const;

private:
    std::shared_ptr<State> m_state;
};

// Polls every 10 ms until `find` returns a widget, then calls `act` with it once. After
// `timeoutMs` it records a failure and closes whatever modal window or popup is open, so a
// test never hangs.
Watch WhenWidgetAppears(std::function<QWidget*()> find, std::function<void(QWidget*)> act,
                        int timeoutMs = 10000);

// Makes `window` the active window and waits until the platform says it is. Shortcuts reach
// only the active window, and a popup that just closed may leave none active for a while.
bool ActivateWindow(QWidget* window);

// The visible top-level window with this title, or null.
QWidget* VisibleWindowTitled(const QString& title);
// The open popup menu, or null.
QWidget* OpenPopup();
// The innermost modal window, or null.
QWidget* ActiveModal();

// The text of the popup's actions, with "-" for a separator.
QStringList ActionTexts(QWidget* popup);
// Clicks the popup's action with this text (mnemonic '&' included); false if there is none.
bool ClickAction(QWidget* popup, const QString& text);

} // namespace qt_test_support
