#include "RowList.h"

#include "Controls.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <string_view>
#include <utility>

namespace fw {

RowListModel::RowListModel(bool sorted, QObject* parent)
    : QAbstractListModel(parent), m_sorted(sorted) {}

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_ends.size());
}

std::string RowListModel::RowText(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_ends.size()) {
        return std::string();
    }
    const auto index = static_cast<std::size_t>(row);
    const auto begin = m_text.begin() + static_cast<std::ptrdiff_t>(Begin(index));
    return std::string(begin, m_text.begin() + static_cast<std::ptrdiff_t>(m_ends[index]));
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        return ToQString(RowText(index.row()));
    }
    if (role == Qt::ToolTipRole && m_toolTip) {
        const std::string tip = m_toolTip(index.row(), RowText(index.row()));
        return tip.empty() ? QVariant() : QVariant(ToQString(tip));
    }
    return QVariant();
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

std::size_t RowListModel::SortedPosition(const std::string& text) const {
    // The first row that sorts after `text`: equal texts keep the order they came in.
    std::size_t low = 0;
    std::size_t high = m_ends.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::string_view row(m_text.data() + Begin(middle), m_ends[middle] - Begin(middle));
        if (std::string_view(text) < row) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

void RowListModel::Insert(std::size_t row, const std::string& text) {
    const std::size_t at = Begin(row);
    m_text.insert(m_text.begin() + static_cast<std::ptrdiff_t>(at), text.begin(), text.end());
    const auto length = static_cast<std::uint32_t>(text.size());
    m_ends.insert(m_ends.begin() + static_cast<std::ptrdiff_t>(row),
                  static_cast<std::uint32_t>(at) + length);
    for (std::size_t later = row + 1; later < m_ends.size(); ++later) {
        m_ends[later] += length;
    }
}

int RowListModel::AddRows(const std::string* texts, std::size_t count) {
    if (count == 0) {
        return -1;
    }
    if (m_sorted) {
        int last = -1;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t row = SortedPosition(texts[i]);
            beginInsertRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
            Insert(row, texts[i]);
            endInsertRows();
            last = static_cast<int>(row);
        }
        return last;
    }
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
    for (std::size_t i = 0; i < count; ++i) {
        Insert(m_ends.size(), texts[i]);
    }
    endInsertRows();
    return rowCount() - 1;
}

RowListView::RowListView(bool sorted, QWidget* parent) : QListView(parent) {
    m_rows = new RowListModel(sorted, this);
    setModel(m_rows);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void RowListView::ShowRowSoon(int row) {
    const bool pending = m_rowToShow >= 0;
    m_rowToShow = row;
    if (!pending) {
        QTimer::singleShot(0, this, [this] {
            const QModelIndex index = model()->index(std::exchange(m_rowToShow, -1), 0);
            // The keyboard starts from the row in view (without selecting it), not from the
            // first row, which Qt takes when the focus comes in and no row is current.
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            scrollTo(index);
        });
    }
}

void RowListView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        // The selected row; without one, the row with the focus frame.
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        const QModelIndex row = selected.isEmpty() ? currentIndex() : selected.front();
        if (row.isValid()) {
            QGuiApplication::clipboard()->setText(row.data().toString());
        }
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace fw
