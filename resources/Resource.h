// Resource ids of Pyrova: dialog templates, strings, pictures, controls and menu commands.
#pragma once

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_PYROVA_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDB_LOGO = 129;

inline constexpr int IDC_INITIALIZE = 1000;
inline constexpr int IDC_SETUP_SCAN = 1001;
inline constexpr int IDC_START_SCAN = 1002;
inline constexpr int IDC_RESOURCE = 1003;
inline constexpr int IDC_START_CHAN = 1004;
inline constexpr int IDC_STOP_CHAN = 1005;
inline constexpr int IDC_READINGS = 1006;
inline constexpr int IDC_STATUS = 1008;

// Window-menu command of the About entry; window-menu commands keep the low four bits clear.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
