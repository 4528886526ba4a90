// A dialog's window and its controls, made from its template.
#include "Application.h"
#include "Controls.h"
#include "DataExchange.h"
#include "Dialog.h"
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

} // namespace fw
