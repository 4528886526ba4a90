#include "QtTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace qt_test_support {

Watch WhenWidgetAppears(std::function<QWidget*()> find, std::function<void(QWidget*)> act,
                        int timeoutMs) {
    auto state = std::make_shared<Watch::State>();
    auto* timer = new QTimer;
    state->timer = timer;
    timer->setInterval(10);
    const QDeadlineTimer deadline(timeoutMs);
    const auto finish = [timer, state] {
        timer->stop();
        timer->deleteLater();
        state->timer = nullptr;
    };
    QObject::connect(timer, &QTimer::timeout,
                     [state, finish, deadline, find = std::move(find), act = std::move(act)] {
                         if (QWidget* widget = find()) {
                             finish();
                             state->acted = true;
                             act(widget);
                         } else if (deadline.hasExpired()) {
                             finish();
                             ADD_FAILURE() << "the expected window did not appear";
                             if (QWidget* popup = QApplication::activePopupWidget()) {
                                 popup->close();
                             }
                             if (QWidget* modal = QApplication::activeModalWidget()) {
                                 modal->close();
                             }
                         }
                     });
    timer->start();
    return Watch(state);
}

bool Watch::WaitActed(int timeoutMs) const {
    const std::shared_ptr<State> state = m_state;
    if (QTest::qWaitFor([state] { return state->acted || !state->timer; }, timeoutMs)) {
        return state->acted;
    }
    if (state->timer) {
        state->timer->stop();
        state->timer->deleteLater();
        state->timer = nullptr;
    }
    return false;
}

bool ActivateWindow(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, 10000);
}

QWidget* VisibleWindowTitled(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == title) {
            return widget;
        }
    }
    return nullptr;
}

QWidget* OpenPopup() {
    return QApplication::activePopupWidget();
}

QWidget* ActiveModal() {
    return QApplication::activeModalWidget();
}

QStringList ActionTexts(QWidget* popup) {
    QStringList texts;
    for (const QAction* action : popup->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

bool ClickAction(QWidget* popup, const QString& text) {
    auto* menu = qobject_cast<QMenu*>(popup);
    if (!menu) {
        return false;
    }
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
    }
    return false;
}

} // namespace qt_test_support

int main(int argc, char** argv) {
    // No test needs a display, not even the listing of the tests at build time.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
