#include "RowList.h"

#include "Controls.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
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

std::vector<std::string> RowListModel::AllRows() const {
    std::vector<std::string> rows;
    rows.reserve(m_ends.size());
    for (int row = 0; row < rowCount(); ++row) {
        rows.push_back(RowText(row));
    }
    return rows;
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

void RowListView::ShowRowSoon(int row, Place place) {
    const bool pending = m_rowToShow >= 0;
    m_rowToShow = row;
    m_placeToShow = place;
    if (!pending) {
        QTimer::singleShot(0, this, [this] {
            const QModelIndex index = model()->index(std::exchange(m_rowToShow, -1), 0);
            // The keyboard starts from the row in view (without selecting it), not from the
            // first row, which Qt takes when the focus comes in and no row is current.
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            scrollTo(index, m_placeToShow == Place::AtTop ? PositionAtTop : EnsureVisible);
        });
    }
}

QModelIndex RowListView::RowToCopy() const {
    // The selected row; without one, the row with the focus frame.
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? currentIndex() : selected.front();
}

void RowListView::CopyRow() const {
    if (const QModelIndex row = RowToCopy(); row.isValid()) {
        QGuiApplication::clipboard()->setText(row.data().toString());
    }
}

void RowListView::SetCopyAll(const QString& label, RowsText rowsText) {
    m_copyAllLabel = label;
    m_copyAll = std::move(rowsText);
}

void RowListView::UseFixedPitchFont() {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!QFontInfo(fixed).fixedPitch()) {
        // A platform without a fixed font of its own: the font configuration's monospace.
        fixed.setFamilies({QStringLiteral("monospace")});
        fixed.setStyleHint(QFont::TypeWriter);
        fixed.setFixedPitch(true);
    }
    fixed.setPointSizeF(font().pointSizeF());
    setFont(fixed);
}

void RowListView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopyRow();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void RowListView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept(); // the window menu is for the rest of the dialog
    QPoint at = event->globalPos();
    if (event->reason() != QContextMenuEvent::Mouse) {
        // From the keyboard: under the row it would copy, else at the list's corner.
        const QRect row = visualRect(RowToCopy());
        at = viewport()->mapToGlobal(
            row.isValid() && viewport()->rect().intersects(row) ? row.bottomLeft() : QPoint(0, 0));
    }
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("&Copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(RowToCopy().isValid());
    QAction* copyAll = nullptr;
    if (m_copyAll) {
        copyAll = menu.addAction(m_copyAllLabel);
        copyAll->setEnabled(m_rows->rowCount() > 0);
    }
    const QAction* chosen = menu.exec(at);
    if (chosen == copy) {
        CopyRow();
    } else if (chosen && chosen == copyAll) {
        const std::string text = m_copyAll(m_rows->AllRows());
        QGuiApplication::clipboard()->setText(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}

void RowListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
}

void RowListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    viewport()->update();
}

void RowListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

} // namespace fw
