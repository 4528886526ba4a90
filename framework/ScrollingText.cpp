#include "ScrollingText.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace fw {

namespace {

// Whether the template made the field a tab stop: its focus policy follows its text.
constexpr const char* kTabStopProperty = "fwScrollingTextTabStop";

qreal LineHeight(const QPlainTextEdit& text) {
    // The plain-text layout puts each line at the font's line spacing, leading included.
    return QFontMetricsF(text.font()).lineSpacing();
}

int Margins(const QPlainTextEdit& text) {
    return 2 * text.frameWidth() +
           2 * static_cast<int>(std::ceil(text.document()->documentMargin()));
}

void ApplyFocusPolicy(QPlainTextEdit& field) {
    if (!field.property(kTabStopProperty).toBool()) {
        return;
    }
    const bool empty = field.document()->isEmpty();
    field.setFocusPolicy(empty ? Qt::NoFocus : Qt::StrongFocus);
    if (empty && field.hasFocus()) {
        // Nothing to read here any more: the focus goes on to the next control that takes it.
        for (QWidget* next = field.nextInFocusChain(); next && next != &field;
             next = next->nextInFocusChain()) {
            if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
                next->isVisibleTo(field.window())) {
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
        field.clearFocus();
    }
}

} // namespace

QPlainTextEdit* MakeScrollingText(const QString& text, bool tabStop, QWidget* parent) {
    auto* field = new QPlainTextEdit(text, parent);
    field->setReadOnly(true);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    field->setFrameShape(QFrame::NoFrame);
    field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    field->document()->setDocumentMargin(0);
    field->viewport()->setBackgroundRole(QPalette::Window); // drawn like the label it replaces
    field->viewport()->setAutoFillBackground(false);
    field->setProperty(kTabStopProperty, tabStop);
    field->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
    ApplyFocusPolicy(*field);
    return field;
}

int WholeLinesHeight(const QPlainTextEdit& text, int height) {
    const qreal line = LineHeight(text);
    const int margins = Margins(text);
    const int lines = std::max(1, static_cast<int>(std::lround((height - margins) / line)));
    return static_cast<int>(std::ceil(lines * line)) + margins;
}

int VisibleLines(const QPlainTextEdit& text) {
    const qreal room = text.viewport()->height() - 2 * text.document()->documentMargin();
    return std::max(0, static_cast<int>(std::floor(room / LineHeight(text) + 1e-6)));
}

void SetScrollingText(QPlainTextEdit& field, const QString& text) {
    field.setPlainText(text);
    // A tooltip that wraps, line breaks kept, so that a long message stays readable at a glance.
    field.setToolTip(text.isEmpty() ? QString()
                                    : QStringLiteral("<p style=\"white-space:pre-wrap\">") +
                                          text.toHtmlEscaped() + QStringLiteral("</p>"));
    ApplyFocusPolicy(field);
}

} // namespace fw
