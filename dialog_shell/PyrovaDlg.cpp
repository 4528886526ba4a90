#include "PyrovaDlg.h"

#include "Application.h"
#include "BusyCursor.h"
#include "DataExchange.h"
#include "PaintContext.h"
#include "Resource.h"
#include "ResourceTable.h"
#include "SystemMetrics.h"

// Window-menu commands of a program keep the low four bits clear and stay below the
// window's own commands.
static_assert((IDM_ABOUTBOX & 0xFFF0) == IDM_ABOUTBOX);
static_assert(IDM_ABOUTBOX < 0xF000);

CAboutDlg::CAboutDlg() : fw::Dialog(IDD_ABOUTBOX) {}

CAboutDlg::~CAboutDlg() {
    Destroy();
}

const fw::MessageMap* CAboutDlg::LookupMessageMap() const {
    static const fw::MessageMap map(fw::Dialog::LookupMessageMap(), {});
    return &map;
}

void CAboutDlg::DoDataExchange(fw::DataExchange& dx) {
    fw::Dialog::DoDataExchange(dx);
}

CPyrovaDlg::CPyrovaDlg(fw::Dialog* parent) : fw::Dialog(IDD_PYROVA_DIALOG, parent) {
    if (const fw::Application* app = fw::CurrentApplication()) {
        m_hIcon = app->LoadAppIcon(IDR_MAINFRAME);
    }
}

CPyrovaDlg::~CPyrovaDlg() {
    // While this object is whole, so that OnDestroy still closes the session.
    Destroy();
}

const fw::MessageMap* CPyrovaDlg::LookupMessageMap() const {
    static const fw::MessageMap map(
        fw::Dialog::LookupMessageMap(),
        {
            fw::route::SystemCommand(&CPyrovaDlg::OnSysCommand),
            fw::route::Paint(&CPyrovaDlg::OnPaint),
            fw::route::QueryDragIcon(&CPyrovaDlg::OnQueryDragIcon),
            fw::route::Clicked(IDC_INITIALIZE, &CPyrovaDlg::OnInitializeDevice),
            fw::route::Clicked(IDC_SETUP_SCAN, &CPyrovaDlg::OnSetupScan),
            fw::route::Clicked(IDC_START_SCAN, &CPyrovaDlg::OnStartScan),
            fw::route::Destroy(&CPyrovaDlg::OnDestroy),
        });
    return &map;
}

void CPyrovaDlg::DoDataExchange(fw::DataExchange& dx) {
    fw::Dialog::DoDataExchange(dx);
    dx.Control(IDC_READINGS, m_listReadings);
    dx.Control(IDC_START_SCAN, m_btnStartScan);
    dx.Control(IDC_SETUP_SCAN, m_btnSetupScan);
    dx.Text(IDC_RESOURCE, m_strResource);
    dx.Int(IDC_START_CHAN, m_nStartChan);
    dx.IntRange(m_nStartChan, 101, 120);
    dx.Int(IDC_STOP_CHAN, m_nStopChan);
    dx.IntRange(m_nStopChan, 102, 140);
    dx.Text(IDC_STATUS, m_strStatus);
}

bool CPyrovaDlg::OnInitDialog() {
    fw::Dialog::OnInitDialog();

    if (fw::WindowMenu* windowMenu = GetWindowMenu(false)) {
        const std::string aboutText = fw::LoadResourceString(IDS_ABOUTBOX);
        if (!aboutText.empty()) {
            windowMenu->AppendSeparator();
            windowMenu->AppendItem(IDM_ABOUTBOX, aboutText);
        }
    }

    SetWindowIcon(m_hIcon, true);
    SetWindowIcon(m_hIcon, false);

    // Each row says in its tooltip which channel it is and in what unit, or why it has none.
    m_listReadings.SetRowToolTip(&CScanControl::DescribeRow);
    // Copied as a whole, the rows take their channels and unit along.
    m_listReadings.SetCopyAll("Copy &All Readings", &CScanControl::ReadingsTable);
    // Rows of one width with their decimal points one above the other.
    m_listReadings.UseFixedPitchFont();

    InitDisplayedFields();
    RefreshControls();

    return true; // the focus goes to the first tab stop, Initialize Device
}

void CPyrovaDlg::OnSysCommand(unsigned command, std::intptr_t parameter) {
    if ((command & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.RunModal();
    } else {
        fw::Dialog::OnSysCommand(command, parameter);
    }
}

void CPyrovaDlg::OnPaint() {
    if (IsMinimised()) {
        fw::PaintContext context(*this);

        fw::Message erase(fw::MessageKind::IconEraseBackground);
        erase.context = context.DeviceHandle();
        erase.parameter = 0;
        Send(erase);

        // Centre the icon in the client rectangle; the division truncates toward zero.
        const int iconWidth = fw::GetSystemMetric(fw::SystemMetric::IconWidth);
        const int iconHeight = fw::GetSystemMetric(fw::SystemMetric::IconHeight);
        const QRect rect = ClientRect();
        const int x = (rect.width() - iconWidth + 1) / 2;
        const int y = (rect.height() - iconHeight + 1) / 2;

        context.DrawIcon(x, y, m_hIcon);
    } else {
        fw::Dialog::OnPaint();
    }
}

fw::Icon CPyrovaDlg::OnQueryDragIcon() {
    return m_hIcon;
}

// The scan operations block the window while the driver works; the busy cursor says so.
void CPyrovaDlg::OnInitializeDevice() {
    fw::BusyCursor busy;
    CScanControl::OnInitializeDevice();
}

void CPyrovaDlg::OnSetupScan() {
    fw::BusyCursor busy;
    CScanControl::OnSetupScan();
}

void CPyrovaDlg::OnStartScan() {
    fw::BusyCursor busy;
    const int firstRow = m_listReadings.RowCount();
    CScanControl::OnStartScan();
    // The press's rows read from its first channel down: the first of them tops the view, once
    // for the whole press rather than once per row.
    if (m_listReadings.RowCount() > firstRow) {
        m_listReadings.ShowRowAtTop(firstRow);
    }
}

void CPyrovaDlg::OnDestroy() {
    fw::Dialog::OnDestroy();
    CloseSession();
}

void CPyrovaDlg::RefreshControls() {
    ExchangeData(false);
}

void CPyrovaDlg::EnableButton(ScanButton button) {
    (button == ScanButton::SetupScan ? m_btnSetupScan : m_btnStartScan).Enable(true);
}

void CPyrovaDlg::AppendReading(const std::string& text) {
    m_listReadings.AddRow(text); // OnStartScan scrolls the list once the press added its rows
}
