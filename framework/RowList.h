// The rows of a list box, and the view that shows them.
//
// A list box may grow by thousands of rows in a session, so a row costs about its text in
// memory (the texts share one buffer) and a constant time to lay out (every row is one line of
// the same height). A row's tooltip is made when it is asked for, not stored.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fw {

// Makes the tooltip of row `row` with text `text`; an empty result shows none.
using RowToolTip = std::function<std::string(int row, const std::string& text)>;
// Makes the clipboard text of all rows, for the list's "copy all" menu entry.
using RowsText = std::function<std::string(const std::vector<std::string>& rows)>;

class RowListModel : public QAbstractListModel {
public:
    explicit RowListModel(bool sorted, QObject* parent = nullptr);

    // Adds rows (at the end, or where they sort); returns the index of the last one added.
    int AddRows(const std::string* texts, std::size_t count);
    std::string RowText(int row) const;
    std::vector<std::string> AllRows() const;
    bool Sorted() const { return m_sorted; }
    void SetToolTip(RowToolTip toolTip) { m_toolTip = std::move(toolTip); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::size_t Begin(std::size_t row) const { return row == 0 ? 0 : m_ends[row - 1]; }
    std::size_t SortedPosition(const std::string& text) const;
    void Insert(std::size_t row, const std::string& text);

    bool m_sorted;
    std::vector<char> m_text;          // every row's text, one after the other
    std::vector<std::uint32_t> m_ends; // where each row's text ends in m_text
    RowToolTip m_toolTip;
};

// The list's own right-click menu (also Shift+F10 and the Menu key while it has the focus):
// Copy, and the entry SetCopyAll adds. While it has the focus a frame in the highlight colour
// says so, whether or not a row is current.
class RowListView : public QListView {
public:
    RowListView(bool sorted, QWidget* parent);

    RowListModel* Rows() const { return m_rows; }
    // Where ShowRowSoon puts its row: just into view, or at the top of the view.
    enum class Place { InView, AtTop };
    // Brings row `row` into view once the rows added so far are laid out (one layout for a
    // whole batch of rows instead of one per row) and makes it the current row, where the arrow
    // keys start; the selection stays as it was.
    void ShowRowSoon(int row, Place place = Place::InView);
    // Adds the menu entry `label` ('&' marks its key), which copies what `rowsText` makes of
    // all rows.
    void SetCopyAll(const QString& label, RowsText rowsText);
    // Shows the rows in a fixed-pitch font of the list's size, so that the digits of rows
    // written to one width line up.
    void UseFixedPitchFont();
    // Copies the selected row's text, or the current row's when none is selected.
    void CopyRow() const;

protected:
    // Ctrl+C copies as CopyRow does.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QModelIndex RowToCopy() const;

    RowListModel* m_rows = nullptr;
    int m_rowToShow = -1;
    Place m_placeToShow = Place::InView;
    QString m_copyAllLabel;
    RowsText m_copyAll;
};

} // namespace fw
