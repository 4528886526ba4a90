#include "PaintContext.h"

#include "Dialog.h"
#include "SystemMetrics.h"

#include <QDialog>

namespace fw {

PaintContext::PaintContext(Dialog& dialog) : m_painter(dialog.Window()) {}

void PaintContext::DrawIcon(int x, int y, const Icon& icon) {
    const int width = GetSystemMetric(SystemMetric::IconWidth);
    const int height = GetSystemMetric(SystemMetric::IconHeight);
    m_painter.drawPixmap(x, y, icon.Pixmap(width, height));
}

} // namespace fw
