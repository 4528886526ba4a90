// The scan dialog (the program's main window) and the About box.
#pragma once

#include "Controls.h"
#include "Dialog.h"
#include "Icon.h"
#include "ScanControl.h"

#include <cstdint>
#include <string>

// The scan dialog: the window half of the scan. Its state and operations come from
// CScanControl; this class binds them to the controls of template IDD_PYROVA_DIALOG.
class CPyrovaDlg : public fw::Dialog, public CScanControl {
public:
    explicit CPyrovaDlg(fw::Dialog* parent = nullptr);
    ~CPyrovaDlg() override;

protected:
    const fw::MessageMap* LookupMessageMap() const override;
    void DoDataExchange(fw::DataExchange& dx) override;
    bool OnInitDialog() override;

    // The window requests of the scan operations.
    void RefreshControls() override;
    void EnableButton(ScanButton button) override;
    void AppendReading(const std::string& text) override;

    // Message handlers.
    void OnSysCommand(unsigned command, std::intptr_t parameter);
    void OnPaint();
    fw::Icon OnQueryDragIcon();
    void OnInitializeDevice();
    void OnSetupScan();
    void OnStartScan();
    void OnDestroy();

    fw::ListBox m_listReadings;
    fw::Button m_btnStartScan;
    fw::Button m_btnSetupScan;
    fw::Icon m_hIcon;
};

// The About box, opened from the scan dialog's window menu.
class CAboutDlg : public fw::Dialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

protected:
    const fw::MessageMap* LookupMessageMap() const override;
    void DoDataExchange(fw::DataExchange& dx) override;
};
