#include "DialogWindow.h"

#include "Dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace fw {

DialogWindow::DialogWindow(Dialog& owner, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_owner(owner) {}

DialogWindow::~DialogWindow() {
    // Before the controls go: deleting them moves the focus, and this window is half gone then.
    QObject::disconnect(m_focusWatch);
}

void DialogWindow::ShowOnlyAFocusedButtonAsDefault() {
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QPushButton* button : findChildren<QPushButton*>()) {
            if (button != now && button->isDefault()) {
                button->setDefault(false);
            }
        }
    });
}

void DialogWindow::accept() {
    m_owner.SendCommand(kIdOk);
}

void DialogWindow::reject() {
    m_owner.SendCommand(kIdCancel);
}

void DialogWindow::DefaultPaint(QPaintEvent* event) {
    if (event) {
        QDialog::paintEvent(event);
    }
}

void DialogWindow::paintEvent(QPaintEvent* event) {
    m_owner.m_paintEvent = event;
    Message message(MessageKind::Paint);
    m_owner.Send(message);
    m_owner.m_paintEvent = nullptr;
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The close box: the window stays until the dialog's own handling ends it.
    event->ignore();
    m_owner.SendSystemCommand(kCloseCommand);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    // Reached only with keys the focused control did not take: a focused push button takes
    // Enter and Space itself.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
            m_owner.SendCommand(kIdCancel);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_owner.PressDefaultButton();
            return;
        default:
            break;
        }
    }
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->ignore(); // with modifiers these mean nothing to a dialog
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    m_owner.ShowWindowMenu(event->globalPos());
}

} // namespace fw
