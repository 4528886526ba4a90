#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace fw {

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The caller blocks the event loop next: let the window system see the new cursor now,
    // without handling any input (clicks wait in the queue, as they do while the call runs).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace fw
