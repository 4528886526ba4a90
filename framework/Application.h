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
    Icon LoadAppIcon(int id) const;

    Dialog* MainWindow() const { return m_mainWindow; }
    void SetMainWindow(Dialog* dialog) { m_mainWindow = dialog; }

    // Embedded foreign controls: Qt dialogs host none, so there is nothing to switch on.
    void AllowForeignControls() {}
    // Raised control borders: the toolkit's style draws them already.
    void UseRaisedControls() {}

    // The default Help handler: there is no help system to open.
    void OnHelp() {}

private:
    std::string m_name;
    Dialog* m_mainWindow = nullptr;
};

// The application object, or null before it is constructed.
Application* CurrentApplication();

// The body of the framework's main.
int ApplicationMain(int argc, char** argv);

} // namespace fw
