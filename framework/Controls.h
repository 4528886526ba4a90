// Fields that stand for one control of a dialog, attached by the field exchange.
#pragma once

#include "RowList.h"

#include <QPointer>
#include <QWidget>
#include <span>
#include <string>

namespace fw {

class Control {
public:
    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    void Attach(QWidget* widget) { m_widget = widget; }
    bool IsAttached() const { return m_widget != nullptr; }
    QWidget* Widget() const { return m_widget; }

    void Enable(bool enable = true);

private:
    QPointer<QWidget> m_widget;
};

class Button : public Control {};

// A list box: rows of text, kept in the order they were added unless the control sorts.
// Ctrl+C in it, and Copy in its own menu, copy the selected row's text (the current row's when
// none is selected).
class ListBox : public Control {
public:
    // Adds a row at the end (or where it sorts); returns its index, or -1 when no control is
    // attached.
    int AddRow(const std::string& text);
    // Adds many rows in one step; returns the index of the last, or -1.
    int AddRows(std::span<const std::string> texts);
    int RowCount() const;
    std::string RowText(int index) const;
    // Scrolls row `index` into view as soon as the rows added so far are laid out, which is
    // before the window next paints.
    void ShowRow(int index);
    // As ShowRow, with row `index` at the top of the view where the rows after it fill the view
    // (a list reads from its top: the first row in view is the one a reader takes for the first).
    void ShowRowAtTop(int index);
    // Where the rows' tooltips come from.
    void SetRowToolTip(RowToolTip toolTip);
    // Adds `label` to the list's menu (after Copy): it copies what `rowsText` makes of all rows.
    void SetCopyAll(const std::string& label, RowsText rowsText);
    // Shows the rows in a fixed-pitch font, so that the digits of rows of one width line up.
    void UseFixedPitchFont();

private:
    RowListView* List() const;
};

// Text at the boundary: UTF-8 when it is valid UTF-8, otherwise each byte as Latin-1, so no
// character of an 8-bit text is lost.
QString ToQString(const std::string& text);

} // namespace fw
