// Fields that stand for one control of a dialog, attached by the field exchange.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

class QListWidget;

namespace fw {

class Control {
public:
    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    void Attach(QWidget* widget) { m_widget = widget; }
    void Detach() { m_widget = nullptr; }
    bool IsAttached() const { return m_widget != nullptr; }
    QWidget* Widget() const { return m_widget; }

    void Enable(bool enable = true);
    bool IsEnabled() const;

private:
    QPointer<QWidget> m_widget;
};

class Button : public Control {};

// A list box: rows of text, kept in the order they were added unless the control sorts.
class ListBox : public Control {
public:
    // Adds a row at the end; returns its index, or -1 when no control is attached.
    int AddRow(const std::string& text);
    int RowCount() const;
    std::string RowText(int index) const;

private:
    QListWidget* List() const;
};

// Text at the boundary: UTF-8 when it is valid UTF-8, otherwise each byte as Latin-1, so no
// character of an 8-bit text is lost.
QString ToQString(const std::string& text);

} // namespace fw
