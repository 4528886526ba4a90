#include "QtTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace qt_test_support {

void WhenWidgetAppears(std::function<QWidget*()> find, std::function<void(QWidget*)> act,
                       int timeoutMs) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout,
                     [timer, deadline, find = std::move(find), act = std::move(act)] {
                         if (QWidget* widget = find()) {
                             timer->stop();
                             timer->deleteLater();
                             act(widget);
                         } else if (deadline.hasExpired()) {
                             timer->stop();
                             timer->deleteLater();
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
