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
