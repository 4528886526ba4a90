// A program on the framework's entry point: its application object runs one dialog modally,
// which a timer ends with OK, and returns false. The test expects exit status 0 and the line
// printed after the dialog ran. Built with PROBE_IDENTITY the application object also gives
// the framework an identity, which the line shows as Qt has it.
#include "Application.h"
#include "ProbeDialog.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

class ProbeApp : public fw::Application {
public:
#ifdef PROBE_IDENTITY
    ProbeApp() {
        SetIdentity({"Probe Name", "2.3.4", "Probe Org", "probe.example", "org.example.Probe"});
    }
#endif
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
        std::printf("dialog ended with %d; application name %s; version %s; organisation %s "
                    "(%s); desktop file %s\n",
                    result, QCoreApplication::applicationName().toUtf8().constData(),
                    QCoreApplication::applicationVersion().toUtf8().constData(),
                    QCoreApplication::organizationName().toUtf8().constData(),
                    QCoreApplication::organizationDomain().toUtf8().constData(),
                    QGuiApplication::desktopFileName().toUtf8().constData());
        return false;
    }
};

ProbeApp theProbeApp;

} // namespace
