#include "Dialog.h"

#include "Application.h"
#include "Controls.h"
#include "DataExchange.h"
#include "DialogWindow.h"
#include "PaintContext.h"
#include "ResourceTable.h"
#include "RowList.h"
#include "ScrollingText.h"
#include "SystemMetrics.h"

#include <QMenu>

namespace fw {

Dialog::Dialog(int templateId, Dialog* parent) : m_templateId(templateId), m_parent(parent) {}

Dialog::~Dialog() {
    // A derived class destroys its window in its own destructor so that its handlers still
    // run; this only cleans up after one that did not.
    Destroy();
}

const MessageMap* Dialog::LookupMessageMap() const {
    static const MessageMap map(CommandTarget::LookupMessageMap(),
                                {
                                    route::Clicked(kIdOk, &Dialog::OnOkCommand),
                                    route::Clicked(kIdCancel, &Dialog::OnCancelCommand),
                                });
    return &map;
}

QDialog* Dialog::Window() const {
    return m_window.data();
}

QWidget* Dialog::ControlById(int id) const {
    for (const ControlSlot& slot : m_controls) {
        if (slot.id == id && id != kNoId) {
            return slot.widget.data();
        }
    }
    return nullptr;
}

QWidget* Dialog::OwnerWindow() const {
    if (m_parent) {
        return m_parent->Window();
    }
    // A dialog made without a parent belongs to the application's main window.
    const Application* app = CurrentApplication();
    Dialog* main = app ? app->MainWindow() : nullptr;
    return main && main != this ? main->Window() : nullptr;
}

int Dialog::RunModal() {
    if (!BuildWindow(false)) {
        return -1;
    }
    int result = m_endResult.value_or(kIdCancel);
    if (!m_endResult) { // OnInitDialog may already have ended it
        result = m_window->exec();
    }
    Destroy();
    return result;
}

bool Dialog::Create() {
    return BuildWindow(true);
}

void Dialog::Destroy() {
    if (!m_window) {
        return;
    }
    Message message(MessageKind::Destroy);
    Send(message);
    delete m_window.data();
    m_controls.clear();
    m_systemMenu.reset();
}

void Dialog::EndModal(int result) {
    m_endResult = result;
    if (m_window) {
        m_window->done(result);
    }
}

bool Dialog::ExchangeData(bool readBack) {
    if (!m_window) {
        return false;
    }
    DataExchange exchange(*this, readBack);
    DoDataExchange(exchange);
    return !exchange.Failed();
}

void Dialog::DoDataExchange(DataExchange&) {}

bool Dialog::OnInitDialog() {
    ExchangeData(false);
    return true;
}

void Dialog::OnOkCommand() {
    if (!ExchangeData(true)) {
        return; // the exchange showed why and left the focus on the control
    }
    EndModal(kIdOk);
}

void Dialog::OnCancelCommand() {
    EndModal(kIdCancel);
}

void Dialog::OnSysCommand(unsigned command, std::intptr_t) {
    if ((command & 0xFFF0) == kCloseCommand) {
        SendCommand(kIdCancel);
    }
}

void Dialog::OnPaint() {
    if (m_window) {
        m_window->DefaultPaint(m_paintEvent);
    }
}

void Dialog::OnDestroy() {
    // The window is going: no more clicks or menu commands reach the handlers.
    for (const ControlSlot& slot : m_controls) {
        if (slot.widget) {
            slot.widget->disconnect(m_window);
        }
    }
    m_systemMenu.reset();
}

QRect Dialog::ClientRect() const {
    return m_window ? m_window->rect() : QRect();
}

bool Dialog::IsMinimised() const {
    return m_window && m_window->isMinimized();
}

WindowMenu* Dialog::GetWindowMenu(bool revert) {
    if (revert && m_systemMenu) {
        m_systemMenu = std::make_unique<WindowMenu>();
    }
    return m_systemMenu.get();
}

void Dialog::ShowWindowMenu(const QPoint& globalPosition) {
    if (!m_systemMenu || !m_window) {
        return;
    }
    QMenu menu(m_window);
    for (const WindowMenu::Item& item : m_systemMenu->Items()) {
        if (item.kind == WindowMenu::ItemKind::Separator) {
            menu.addSeparator();
        } else {
            menu.addAction(ToQString(item.text))->setData(item.command);
        }
    }
    const QAction* chosen = menu.exec(globalPosition);
    if (chosen && m_window) {
        SendSystemCommand(chosen->data().toUInt());
    }
}

void Dialog::SetWindowIcon(const Icon& icon, bool) {
    // One window icon holds every size; the big and the small icon are its sizes.
    if (m_window) {
        m_window->setWindowIcon(icon.Get());
    }
}

void Dialog::Send(Message& message) {
    if (!Dispatch(message)) {
        DefaultHandling(message);
    }
}

void Dialog::SendCommand(int id) {
    Message message(MessageKind::Command, id);
    Send(message);
}

void Dialog::SendSystemCommand(unsigned command, std::intptr_t parameter) {
    Message message(MessageKind::SystemCommand);
    message.command = command;
    message.parameter = parameter;
    Send(message);
}

Icon Dialog::QueryDragIcon() {
    Message message(MessageKind::QueryDragIcon);
    Send(message);
    return message.result;
}

void Dialog::PressDefaultButton() {
    // Enter sends the default button's command, OK when there is none; a disabled default
    // button sends nothing.
    const QWidget* control = ControlById(m_defaultCommand);
    if (control && !control->isEnabled()) {
        return;
    }
    SendCommand(m_defaultCommand);
}

void Dialog::DefaultHandling(Message& message) {
    switch (message.kind) {
    case MessageKind::Command:
        break;
    case MessageKind::SystemCommand:
        OnSysCommand(message.command, message.parameter);
        break;
    case MessageKind::Paint:
        OnPaint();
        break;
    case MessageKind::IconEraseBackground:
        if (message.context && m_window) {
            message.context->Painter().fillRect(m_window->rect(), m_window->palette().window());
        }
        break;
    case MessageKind::QueryDragIcon:
        if (m_window) {
            message.result = Icon(m_window->windowIcon());
        }
        break;
    case MessageKind::Destroy:
        OnDestroy();
        break;
    }
}

} // namespace fw
