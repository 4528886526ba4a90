// The application object of Pyrova: starts the scan dialog as the one main window.
#pragma once

#include "Application.h"

class CPyrovaApp : public fw::Application {
public:
    CPyrovaApp();
    ~CPyrovaApp() override;

    // Runs the scan dialog modally and returns false, which ends the program.
    bool InitInstance() override;

protected:
    const fw::MessageMap* LookupMessageMap() const override;
};

extern CPyrovaApp theApp;
