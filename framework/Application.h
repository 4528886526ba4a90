// The application object: one global instance, constructed before the entry point runs.
//
// The framework's main creates the toolkit's application, calls InitInstance and, when that
// returns false (a dialog program whose dialog has run), ends the process with status 0.
#pragma once

#include "Icon.h"
#include "MessageMap.h"

#include <string>

namespace fw {

class Dialog;

// The standard Help command.
inline constexpr int kHelpCommand = 57670;

// What the desktop knows a program by: Qt's application name, version, organisation and the
// desktop entry that describes the running program. An empty field keeps Qt's default.
struct ApplicationIdentity {
    std::string name;
    std::string version;
    std::string organizationName;
    std::string organizationDomain;
    std::string desktopFileName;
};

class Application : public CommandTarget {
public:
    // Without a name the framework uses the program file's name.
    explicit Application(const char* name = nullptr);
    ~Application() override;

    // Starts the program; false ends it without entering the application's own event loop.
    virtual bool InitInstance();
    // The application's event loop, entered when InitInstance returns true.
    virtual int Run();
    // Returns the process exit status.
    virtual int ExitStatus();

    const std::string& Name() const { return m_name; }
    // Given to Qt by the framework's main before InitInstance runs.
    void SetIdentity(ApplicationIdentity identity) { m_identity = std::move(identity); }
    const ApplicationIdentity& Identity() const { return m_identity; }
    // What --help prints after its usage line: the program's own description, options and
    // exit statuses. Given before the entry point runs.
    void SetCommandLineHelp(std::string text) { m_commandLineHelp = std::move(text); }
    const std::string& CommandLineHelp() const { return m_commandLineHelp; }
    Icon LoadAppIcon(int id) const;

    Dialog* MainWindow() const { return m_mainWindow; }
    void SetMainWindow(Dialog* dialog) { m_mainWindow = dialog; }

    // The framework's stand-ins, listed in this one place: calls a dialog program makes that
    // have nothing to do over Qt. Each stands in for a service other window systems offer, and
    // none of them changes anything:
    // - AllowForeignControls: hosting embedded foreign (component) controls in dialogs; Qt's
    //   dialogs host none.
    // - UseRaisedControls: the raised, three-dimensional look of controls; Qt's style draws it.
    // - OnHelp: the default handler of the Help command; there is no help system to open.
    // - Dialog::SetWindowIcon's big/small flag: one Qt window icon holds every size.
    // - Dialog::QueryDragIcon: asks for the picture dragged with a minimised window; Qt drags
    //   none, so the answer is never drawn.
    void AllowForeignControls() {}
    void UseRaisedControls() {}
    void OnHelp() {}

private:
    std::string m_name;
    ApplicationIdentity m_identity;
    std::string m_commandLineHelp;
    Dialog* m_mainWindow = nullptr;
};

// The application object, or null before it is constructed.
Application* CurrentApplication();

// The body of the framework's main. The command line takes -h or --help (the usage line and
// the program's help on standard output, then 0), --version ("program (Name) version", then 0)
// and Qt's own options; any other argument is ignored. Without a display to show windows on it
// prints one line saying so and returns 1, whatever else the command line holds.
int ApplicationMain(int argc, char** argv);

} // namespace fw
