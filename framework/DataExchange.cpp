#include "DataExchange.h"

#include "Controls.h"
#include "Dialog.h"
#include "ScrollingText.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <charconv>

namespace fw {

namespace {

QString TextOf(const QWidget* widget) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text();
    }
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) {
        return text->toPlainText();
    }
    return widget ? widget->property("text").toString() : QString();
}

void SetTextOf(QWidget* widget, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        // A text longer than its field stays readable whole: in a tooltip, and selectable to copy.
        label->setText(text);
        label->setToolTip(text);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    } else if (auto* scrolling = qobject_cast<QPlainTextEdit*>(widget)) {
        // A scrolling text shows all of it; the tooltip keeps it readable at a glance.
        SetScrollingText(*scrolling, text);
    } else if (widget) {
        widget->setProperty("text", text);
    }
}

} // namespace

DataExchange::DataExchange(Dialog& dialog, bool readBack) : m_dialog(dialog), m_save(readBack) {}

QWidget* DataExchange::Prepare(int id) {
    m_lastControl = m_dialog.ControlById(id);
    return m_lastControl;
}

void DataExchange::Control(int id, fw::Control& control) {
    if (m_failed) {
        return;
    }
    if (!control.IsAttached()) {
        control.Attach(Prepare(id));
    }
}

void DataExchange::Text(int id, std::string& value) {
    if (m_failed) {
        return;
    }
    QWidget* widget = Prepare(id);
    if (m_save) {
        value = TextOf(widget).toStdString();
    } else {
        SetTextOf(widget, ToQString(value));
    }
}

void DataExchange::Int(int id, int& value) {
    if (m_failed) {
        return;
    }
    QWidget* widget = Prepare(id);
    if (!m_save) {
        SetTextOf(widget, QString::number(value));
        return;
    }
    const std::string text = TextOf(widget).trimmed().toStdString();
    int parsed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || error != std::errc() || stop != end) {
        Fail(QStringLiteral("Enter a whole number."));
        return;
    }
    value = parsed;
}

void DataExchange::IntRange(int value, int min, int max) {
    if (m_failed || !m_save) {
        return;
    }
    if (value < min || value > max) {
        Fail(QStringLiteral("Enter a whole number from %1 to %2.").arg(min).arg(max));
    }
}

void DataExchange::Fail(const QString& message) {
    m_failed = true;
    QMessageBox::warning(m_dialog.Window(), QApplication::applicationName(), message);
    if (m_lastControl) {
        m_lastControl->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(m_lastControl)) {
            edit->selectAll();
        }
    }
}

} // namespace fw
