// Painting a dialog window during its paint message.
#pragma once

#include "Icon.h"

#include <QPainter>

namespace fw {

class Dialog;

class PaintContext {
public:
    // Only valid while the dialog handles its paint message.
    explicit PaintContext(Dialog& dialog);

    // Identifies this context in messages that carry it.
    PaintContext* DeviceHandle() { return this; }
    QPainter& Painter() { return m_painter; }

    void DrawIcon(int x, int y, const Icon& icon);

private:
    QPainter m_painter;
};

} // namespace fw
