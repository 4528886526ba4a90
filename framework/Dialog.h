// A dialog window built from a template, with field exchange and table-driven message routing.
//
// A derived class overrides DoDataExchange and OnInitDialog, and routes the messages it
// handles through its own message map; everything it leaves out gets the default handling
// here: OK (id 1) reads the fields back and ends the dialog, Cancel (id 2) ends it, Close in
// the window menu and the close box cancel.
#pragma once

#include "DialogTemplate.h"
#include "DialogUnits.h"
#include "Icon.h"
#include "MessageMap.h"
#include "WindowMenu.h"

#include <QPointer>
#include <QRect>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QPaintEvent;
class QPoint;
class QWidget;

namespace fw {

class DataExchange;
class DialogWindow;

class Dialog : public CommandTarget {
public:
    explicit Dialog(int templateId, Dialog* parent = nullptr);
    ~Dialog() override;

    // Builds the window, runs it until EndModal and destroys it; returns EndModal's result,
    // or -1 when the template does not exist.
    int RunModal();
    // Builds the window without a modal run (shown when the template says visible).
    bool Create();
    // Sends the destroy message, then deletes the window and its controls.
    void Destroy();
    // Ends the modal run (or hides a window made by Create) with this result.
    void EndModal(int result);
    // The last EndModal result of this window, if it ended.
    std::optional<int> EndResult() const { return m_endResult; }

    // Runs the field exchange: toward the controls, or back from them with the checks.
    bool ExchangeData(bool readBack = true);

    QDialog* Window() const;
    QWidget* ControlById(int id) const;
    const DialogUnits& Units() const { return m_units; }
    QRect ClientRect() const;
    bool IsMinimised() const;

    // The window menu, or null when the template has none. Revert restores the bare menu.
    WindowMenu* GetWindowMenu(bool revert);
    void ShowWindowMenu(const QPoint& globalPosition);
    // `big` is ignored: a stand-in flag (see Application.h).
    void SetWindowIcon(const Icon& icon, bool big);

    // Routes a message through the tables; what no entry takes gets the default handling.
    void Send(Message& message);
    void SendCommand(int id);
    void SendSystemCommand(unsigned command, std::intptr_t parameter = 0);
    // Returns the answer of the query-drag-icon message; nothing draws it (a stand-in, see
    // Application.h).
    Icon QueryDragIcon();

protected:
    virtual void DoDataExchange(DataExchange& exchange);
    // Runs the exchange toward the controls; true puts the focus on the first tab stop.
    virtual bool OnInitDialog();
    virtual void OnOkCommand();
    virtual void OnCancelCommand();

    // Default handlers a derived handler passes on to.
    void OnSysCommand(unsigned command, std::intptr_t parameter);
    void OnPaint();
    void OnDestroy();

    const MessageMap* LookupMessageMap() const override;

private:
    friend class DialogWindow;

    bool BuildWindow(bool showIfVisible);
    void BuildControls(const DialogTemplate& dialogTemplate);
    void DefaultHandling(Message& message);
    void PressDefaultButton();
    QWidget* OwnerWindow() const;

    int m_templateId;
    Dialog* m_parent;
    QPointer<DialogWindow> m_window;
    DialogUnits m_units{0, 0};
    struct ControlSlot {
        int id;
        QPointer<QWidget> widget;
    };
    std::vector<ControlSlot> m_controls;
    int m_defaultCommand = kIdOk;
    std::unique_ptr<WindowMenu> m_systemMenu;
    std::optional<int> m_endResult;
    QPaintEvent* m_paintEvent = nullptr;
};

} // namespace fw
