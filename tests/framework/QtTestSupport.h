// Shared pieces of the Qt tests: a main that creates the application, and helpers that act on
// windows which appear while a modal loop runs, so no test waits for a person.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace qt_test_support {

// Polls every 10 ms until `find` returns a widget, then calls `act` with it once. After
// `timeoutMs` it records a failure and closes whatever modal window or popup is open, so a
// test never hangs.
void WhenWidgetAppears(std::function<QWidget*()> find, std::function<void(QWidget*)> act,
                       int timeoutMs = 10000);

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
