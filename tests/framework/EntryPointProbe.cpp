// A program on the framework's entry point: its application object runs one dialog modally,
// which a timer ends with OK, and returns false. The test expects exit status 0 and the line
// printed after the dialog ran.
#include "Application.h"
#include "ProbeDialog.h"

#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

class ProbeApp : public fw::Application {
public:
    bool InitInstance() override {
        fw::SetResourceTable(&probe::kTable);
        probe::ProbeDialog dialog;
        SetMainWindow(&dialog);
        QTimer::singleShot(50, [&dialog] {
            if (auto* ok = qobject_cast<QPushButton*>(dialog.ControlById(fw::kIdOk))) {
                ok->click();
            }
        });
        const int result = dialog.RunModal();
        SetMainWindow(nullptr);
        std::printf("dialog ended with %d; application name %s\n", result,
                    QCoreApplication::applicationName().toUtf8().constData());
        return false;
    }
};

ProbeApp theProbeApp;

} // namespace
