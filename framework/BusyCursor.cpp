#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

namespace fw {

namespace {

// Eats the user's input on its way to any widget; everything else (a close request, a timer,
// a repaint) goes through.
class InputDropper : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The caller blocks the event loop next: let the window system see the new cursor now,
    // without handling any input (clicks wait in the queue, as they do while the call runs).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyCursor::~BusyCursor() {
    // What the user clicked or typed while busy was aimed at a window that could not answer,
    // often at a button that was greyed then: delivered now, it would act on a state the user
    // never saw. It is dropped; a close request that came meanwhile still closes the window.
    InputDropper dropper;
    QCoreApplication::instance()->installEventFilter(&dropper);
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&dropper);
    QApplication::restoreOverrideCursor();
}

} // namespace fw
