// The scan dialog built without a modal run, shown on the offscreen platform.
#pragma once

#include "Pyrova.h"
#include "PyrovaDlg.h"
#include "QtTestSupport.h"
#include "Resource.h"
#include "RowList.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

inline const QString kScanCaption = QStringLiteral("Scan Range of Thermocouple Channels");
inline const QString kAboutCaption = QStringLiteral("About Pyrova");

inline QWidget* ScanWindow() {
    return qt_test_support::VisibleWindowTitled(kScanCaption);
}
inline QWidget* AboutWindow() {
    return qt_test_support::VisibleWindowTitled(kAboutCaption);
}

// Text of control `id` of a window: a button's or label's text, an edit's contents.
inline QString ControlText(const fw::Dialog& dialog, int id) {
    QWidget* widget = dialog.ControlById(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        return text->toPlainText();
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        return button->text();
    }
    return QStringLiteral("<no such control>");
}

// A widget's tooltip as the user reads it: rich text made plain, line breaks kept.
inline QString ToolTipText(const QWidget* widget) {
    QTextDocument document;
    document.setHtml(widget->toolTip());
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}

class ScanWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object installs the resources; it must be the one in place.
        ASSERT_EQ(fw::CurrentApplication(), &theApp);
        ASSERT_TRUE(dialog.Create());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.Window()));
    }

    template <class T = QWidget> T* Item(int id) const {
        return qobject_cast<T*>(dialog.ControlById(id));
    }
    void Click(int id) const { QTest::mouseClick(Item<QPushButton>(id), Qt::LeftButton); }
    fw::RowListView* List() const { return dynamic_cast<fw::RowListView*>(Item(IDC_READINGS)); }
    QStringList Rows() const {
        QStringList rows;
        const QAbstractItemModel* model = List()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            rows << model->index(i, 0).data().toString();
        }
        return rows;
    }

    CPyrovaDlg dialog;
};
