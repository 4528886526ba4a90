// The list box's rows: order, text, tooltips, copying and scrolling the newest into view.
#include "ProbeDialog.h"
#include "QtTestSupport.h"
#include "RowList.h"

#include <QApplication>
#include <QClipboard>

namespace probe {
namespace {

using qt_test_support::ActivateWindow;

std::vector<std::string> TextsOf(const fw::RowListModel& rows) {
    std::vector<std::string> texts;
    for (int i = 0; i < rows.rowCount(); ++i) {
        texts.push_back(rows.RowText(i));
        EXPECT_EQ(rows.index(i, 0).data().toString().toStdString(), texts.back());
    }
    return texts;
}

TEST(ListBoxRows, KeepTheirOrderOrSortWithEqualTextsInTheOrderTheyCame) {
    struct OrderCase {
        const char* name;
        bool sorted;
        bool oneBatch;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> added{"b",
                                         "  23.457",
                                         "a",
                                         "",
                                         "b",
                                         "\xC2\xB0"
                                         "C",
                                         "a"};
    const OrderCase cases[] = {
        {"unsorted, one at a time", false, false, added},
        {"unsorted, one batch", false, true, added},
        {"sorted, one at a time",
         true,
         false,
         {"", "  23.457", "a", "a", "b", "b",
          "\xC2\xB0"
          "C"}},
        {"sorted, one batch",
         true,
         true,
         {"", "  23.457", "a", "a", "b", "b",
          "\xC2\xB0"
          "C"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        fw::RowListModel rows(c.sorted);
        if (c.oneBatch) {
            rows.AddRows(added.data(), added.size());
        } else {
            for (const std::string& text : added) {
                rows.AddRows(&text, 1);
            }
        }
        EXPECT_EQ(TextsOf(rows), c.expected);
        EXPECT_EQ(rows.RowText(-1), "");
        EXPECT_EQ(rows.RowText(rows.rowCount()), "");
    }
}

TEST(ListBoxRows, TooltipsComeFromTheSourceWithRowAndText) {
    fw::RowListModel rows(false);
    const std::vector<std::string> added{"first", "second", "third"};
    rows.AddRows(added.data(), added.size());
    EXPECT_FALSE(rows.index(1, 0).data(Qt::ToolTipRole).isValid()) << "no source: no tooltip";

    rows.SetToolTip([](int row, const std::string& text) {
        return row == 2 ? std::string() : std::to_string(row) + ":" + text;
    });
    EXPECT_EQ(rows.index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("0:first"));
    EXPECT_EQ(rows.index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("1:second"));
    EXPECT_FALSE(rows.index(2, 0).data(Qt::ToolTipRole).isValid()) << "empty: none shown";
}

class ListBoxTest : public ProbeDialogTest {
protected:
    fw::RowListView* View() const { return dynamic_cast<fw::RowListView*>(Item(kList)); }
    void AddNumberedRows(int count) {
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i) {
            texts.push_back("row " + std::to_string(i));
        }
        ASSERT_EQ(dialog.list.AddRows(texts), count - 1);
    }
};

TEST_F(ListBoxTest, CtrlCCopiesTheSelectedRowElseTheOneWithTheFocusFrame) {
    AddNumberedRows(5);
    fw::RowListView* view = View();
    ASSERT_TRUE(ActivateWindow(dialog.Window()));
    view->setFocus(Qt::OtherFocusReason);

    // No row current and none selected: nothing is copied.
    view->setCurrentIndex(QModelIndex());
    view->clearSelection();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    // The focus frame alone, as Tab leaves it: that row is copied.
    view->selectionModel()->setCurrentIndex(view->model()->index(1, 0),
                                            QItemSelectionModel::NoUpdate);
    ASSERT_FALSE(view->selectionModel()->hasSelection());
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("row 1"));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(3, 0)).center());
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("row 3"));

    // A selected row wins over a current one elsewhere.
    view->selectionModel()->setCurrentIndex(view->model()->index(4, 0),
                                            QItemSelectionModel::NoUpdate);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("row 3"));
    EXPECT_TRUE(dialog.log.empty()) << "the copy key reaches no handler";
}

TEST_F(ListBoxTest, ShowRowBringsItIntoViewOnceTheRowsAreLaidOut) {
    AddNumberedRows(200);
    fw::RowListView* view = View();
    const QModelIndex last = view->model()->index(199, 0);
    ASSERT_FALSE(view->viewport()->rect().intersects(view->visualRect(last)));
    dialog.list.ShowRow(199);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view->viewport()->rect().contains(view->visualRect(last)); }, 10000));
    EXPECT_EQ(dialog.list.RowCount(), 200);
    EXPECT_EQ(dialog.list.RowText(199), "row 199");
}

TEST_F(ListBoxTest, TheKeyboardStartsFromTheRowShownLast) {
    AddNumberedRows(200);
    fw::RowListView* view = View();
    view->setCurrentIndex(view->model()->index(3, 0)); // a row the user picked earlier
    dialog.list.ShowRow(199);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentIndex().row() == 199; }, 10000));
    ASSERT_TRUE(view->selectionModel()->isRowSelected(3, QModelIndex()))
        << "the selection, which Ctrl+C copies, is left alone";

    ASSERT_TRUE(ActivateWindow(dialog.Window()));
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(view->currentIndex().row(), 198) << "Up goes on from the row in view";
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(view->currentIndex())));
}

TEST(ListBoxDetached, DoesNothing) {
    fw::ListBox list;
    EXPECT_EQ(list.AddRow("x"), -1);
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_EQ(list.RowText(0), "");
    list.ShowRow(0);
    list.SetRowToolTip({});
}

} // namespace
} // namespace probe
