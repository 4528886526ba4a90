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

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>

namespace fw {

namespace {

bool Has(std::uint32_t styles, std::uint32_t flag) {
    return (styles & flag) != 0;
}

Qt::WindowFlags WindowFlagsFor(std::uint32_t styles) {
    // A window of its own gets a taskbar entry; a plain dialog window does not.
    Qt::WindowFlags flags = Has(styles, dialog_style::kAppWindow) ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint;
    if (Has(styles, dialog_style::kCaption)) {
        flags |= Qt::WindowTitleHint;
    }
    if (Has(styles, dialog_style::kSystemMenu)) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (Has(styles, dialog_style::kMinimizeBox)) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    return flags;
}

QWidget* MakePushButton(const ControlTemplate& control, QWidget* parent) {
    auto* button = new QPushButton(ToQString(control.text), parent);
    button->setAutoDefault(true); // takes Enter while it has the focus
    button->setDefault(Has(control.styles, control_style::kDefaultButton));
    return button;
}

QWidget* MakeEdit(const ControlTemplate& control, QWidget* parent) {
    auto* edit = new QLineEdit(ToQString(control.text), parent);
    edit->setFrame(Has(control.styles, control_style::kBorder));
    return edit;
}

QWidget* MakeListBox(const ControlTemplate& control, QWidget* parent) {
    auto* list = new RowListView(Has(control.styles, control_style::kSort), parent);
    list->setVerticalScrollBarPolicy(Has(control.styles, control_style::kVerticalScroll)
                                         ? Qt::ScrollBarAsNeeded
                                         : Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!Has(control.styles, control_style::kBorder)) {
        list->setFrameShape(QFrame::NoFrame);
    }
    return list;
}

// A static text with a scroll bar: a read-only text that wraps, scrolls when it is longer than
// the control, and (as a tab stop, while it holds text) can be scrolled and selected from the
// keyboard.
bool IsScrollingText(const ControlTemplate& control) {
    return control.kind == ControlClass::Static &&
           Has(control.styles, control_style::kVerticalScroll) &&
           !Has(control.styles, control_style::kBitmap | control_style::kIcon);
}

QWidget* MakeStatic(const ControlTemplate& control, QWidget* parent) {
    if (IsScrollingText(control)) {
        return MakeScrollingText(ToQString(control.text),
                                 Has(control.styles, control_style::kTabStop), parent);
    }
    auto* label = new QLabel(parent);
    if (Has(control.styles, control_style::kBitmap)) {
        label->setPixmap(LoadBitmapResource(control.image));
    } else if (Has(control.styles, control_style::kIcon)) {
        label->setPixmap(LoadIconResource(control.image)
                             .Pixmap(GetSystemMetric(SystemMetric::IconWidth),
                                     GetSystemMetric(SystemMetric::IconHeight)));
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setText(ToQString(control.text));
    }
    return label;
}

// The controls whose right-click menu is their own: the list box and the scrolling text.
bool HasOwnContextMenu(const QWidget* widget) {
    return dynamic_cast<const RowListView*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

bool IsPicture(const ControlTemplate& control) {
    return control.kind == ControlClass::Static && (Has(control.styles, control_style::kBitmap) ||
                                                    Has(control.styles, control_style::kIcon));
}

} // namespace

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

bool Dialog::BuildWindow(bool showIfVisible) {
    if (m_window) {
        return true;
    }
    const DialogTemplate* dialogTemplate = FindDialogTemplate(m_templateId);
    if (!dialogTemplate) {
        return false;
    }
    m_endResult.reset();
    m_window = new DialogWindow(*this, OwnerWindow(), WindowFlagsFor(dialogTemplate->styles));
    m_window->setWindowTitle(ToQString(dialogTemplate->caption));
    m_window->setSizeGripEnabled(false);

    QFont font(ToQString(dialogTemplate->font.face), dialogTemplate->font.points);
    font.setStyleHint(QFont::SansSerif); // where the face is missing, a sans-serif stands in
    m_window->setFont(font);
    m_units = DialogUnits::ForFont(m_window->font());

    const QRect frame = m_units.ToPixels(dialogTemplate->rect);
    m_window->setFixedSize(frame.size());
    const QWidget* owner = m_window->parentWidget();
    m_window->move(owner ? owner->pos() + frame.topLeft() : frame.topLeft());

    BuildControls(*dialogTemplate);
    const bool hasDefaultButton =
        std::any_of(dialogTemplate->controls.begin(), dialogTemplate->controls.end(),
                    [](const ControlTemplate& control) {
                        return control.kind == ControlClass::PushButton &&
                               Has(control.styles, control_style::kDefaultButton);
                    });
    if (!hasDefaultButton) {
        m_window->ShowOnlyAFocusedButtonAsDefault();
    }
    if (Has(dialogTemplate->styles, dialog_style::kSystemMenu)) {
        m_systemMenu = std::make_unique<WindowMenu>();
        // Shift+F10 and the Menu key open the focused control's own menu where it has one (the
        // list's Copy, the text's Copy and Select All), else the window menu; Alt+Space is
        // always the window menu.
        for (const QKeySequence& keys :
             {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
            auto* shortcut = new QShortcut(keys, m_window);
            QObject::connect(shortcut, &QShortcut::activated, m_window, [this] {
                QWidget* focus = m_window->focusWidget();
                if (HasOwnContextMenu(focus)) {
                    const QPoint at = focus->rect().center();
                    QContextMenuEvent request(QContextMenuEvent::Keyboard, at,
                                              focus->mapToGlobal(at));
                    QCoreApplication::sendEvent(focus, &request);
                } else {
                    ShowWindowMenu(m_window->mapToGlobal(QPoint(0, 0)));
                }
            });
        }
        auto* windowMenuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), m_window);
        QObject::connect(windowMenuKey, &QShortcut::activated, m_window,
                         [this] { ShowWindowMenu(m_window->mapToGlobal(QPoint(0, 0))); });
    }

    if (OnInitDialog()) {
        for (const ControlSlot& slot : m_controls) {
            QWidget* widget = slot.widget.data();
            if (widget && widget->isEnabled() && widget->focusPolicy() == Qt::StrongFocus) {
                widget->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    if (showIfVisible && m_window && Has(dialogTemplate->styles, dialog_style::kVisible)) {
        m_window->show();
    }
    return m_window != nullptr;
}

void Dialog::BuildControls(const DialogTemplate& dialogTemplate) {
    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = nullptr;
        switch (control.kind) {
        case ControlClass::PushButton:
            widget = MakePushButton(control, m_window);
            QObject::connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, m_window,
                             [this, id = control.id] { SendCommand(id); });
            if (Has(control.styles, control_style::kDefaultButton)) {
                m_defaultCommand = control.id;
            }
            break;
        case ControlClass::Edit:
            widget = MakeEdit(control, m_window);
            break;
        case ControlClass::ListBox:
            widget = MakeListBox(control, m_window);
            break;
        case ControlClass::Static:
            widget = MakeStatic(control, m_window);
            break;
        }

        QRect geometry = m_units.ToPixels(control.rect);
        if (IsPicture(control)) {
            // A picture control takes the size of its picture, placed at the template's corner.
            geometry.setSize(static_cast<QLabel*>(widget)->pixmap().size());
        } else if (IsScrollingText(control)) {
            geometry.setHeight(
                WholeLinesHeight(*static_cast<QPlainTextEdit*>(widget), geometry.height()));
        }
        widget->setGeometry(geometry);
        widget->setEnabled(!Has(control.styles, control_style::kDisabled));

        if (Has(control.styles, control_style::kTabStop)) {
            if (!IsScrollingText(control)) { // a scrolling text is one only while it has text
                widget->setFocusPolicy(Qt::StrongFocus);
            }
            if (previousTabStop) {
                QWidget::setTabOrder(previousTabStop, widget);
            }
            previousTabStop = widget;
        } else {
            widget->setFocusPolicy(control.kind == ControlClass::Static ? Qt::NoFocus
                                                                        : Qt::ClickFocus);
        }
        m_controls.push_back({control.id, widget});
    }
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
