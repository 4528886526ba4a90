#include "Pyrova.h"

#include "PyrovaDlg.h"
#include "PyrovaResources.h"
#include "VersionInfo.h"

// The one application object, constructed before the entry point runs. It has no name of its
// own; what Qt and the desktop know the program by comes from the version data.
CPyrovaApp theApp;

CPyrovaApp::CPyrovaApp() {
    fw::SetResourceTable(&pyrova_resources::Table());
    SetIdentity({pyrova_version::kApplicationName, pyrova_version::kApplicationVersion,
                 pyrova_version::kOrganizationName, pyrova_version::kOrganizationDomain,
                 pyrova_version::kApplicationId});
    SetCommandLineHelp(
        "Runs one thermocouple temperature scan on a QV5318 instrument at ASRL1::INSTR\n"
        "(serial port 1) from one window: Initialize Device, Setup Scan, Start Scan.\n"
        "\n"
        "  -h, --help     show this text and exit\n"
        "  -V, --version  show the version and exit\n"
        "Qt's own options, such as -platform NAME or -display NAME, are taken as well;\n"
        "any other argument is ignored.\n"
        "\n"
        "Serial port 1 is the device in QV5318_ASRL1 (DEVICE or DEVICE,BAUD), else the\n"
        "line ASRL1 = DEVICE[,BAUD] of $XDG_CONFIG_HOME/qv5318/ports.conf (written by\n"
        "qv5318-ports set ASRL1 DEVICE) or of /etc/qv5318/ports.conf, else /dev/ttyS0.\n"
        "QV5318_TRACE names a file that gets every line sent to and read from it.\n"
        "\n"
        "Exit status: 0 once the window was closed, 1 when no display could be opened.\n");
}

CPyrovaApp::~CPyrovaApp() = default;

const fw::MessageMap* CPyrovaApp::LookupMessageMap() const {
    static const fw::MessageMap map(
        fw::Application::LookupMessageMap(),
        {
            fw::route::Command(fw::kHelpCommand, &fw::Application::OnHelp),
        });
    return &map;
}

bool CPyrovaApp::InitInstance() {
    AllowForeignControls();
    UseRaisedControls();

    CPyrovaDlg dlg;
    SetMainWindow(&dlg);
    dlg.RunModal(); // OK and Cancel end the program alike
    SetMainWindow(nullptr);

    // The dialog has run: end the program instead of entering the application's event loop.
    return false;
}
