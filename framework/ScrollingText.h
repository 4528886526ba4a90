// A static text that scrolls: read-only, wrapped, as tall as a whole number of its lines, and a
// tab stop only while it has something to read.
#pragma once

#include <QString>

class QPlainTextEdit;
class QWidget;

namespace fw {

// The control; `tabStop` is whether the template makes it one, which it is only while it holds
// text (an empty field takes no focus and shows no caret).
QPlainTextEdit* MakeScrollingText(const QString& text, bool tabStop, QWidget* parent);

// The height nearest to `height` that holds a whole number of the text's lines (at least one),
// so that no line is cut through at the bottom of the field.
int WholeLinesHeight(const QPlainTextEdit& text, int height);

// How many lines the field shows at once.
int VisibleLines(const QPlainTextEdit& text);

// Shows `text` from its first line, with the whole of it in the tooltip; an empty text leaves
// the tab order (a field that has the focus then hands it on).
void SetScrollingText(QPlainTextEdit& field, const QString& text);

} // namespace fw
