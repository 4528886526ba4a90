#include "Pyrova.h"

#include "PyrovaDlg.h"
#include "PyrovaResources.h"

// The one application object, constructed before the entry point runs. It has no name of its
// own: the framework uses the program file's name.
CPyrovaApp theApp;

CPyrovaApp::CPyrovaApp() {
    fw::SetResourceTable(&pyrova_resources::Table());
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
