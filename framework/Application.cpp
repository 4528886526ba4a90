#include "Application.h"

#include <QApplication>
#include <cstdio>

namespace fw {

namespace {
Application* g_app = nullptr;
} // namespace

Application::Application(const char* name) : m_name(name ? name : "") {
    g_app = this;
}

Application::~Application() {
    if (g_app == this) {
        g_app = nullptr;
    }
}

bool Application::InitInstance() {
    return true;
}

int Application::Run() {
    return QApplication::exec();
}

int Application::ExitStatus() {
    return 0;
}

Icon Application::LoadAppIcon(int id) const {
    return LoadIconResource(id);
}

Application* CurrentApplication() {
    return g_app;
}

int ApplicationMain(int argc, char** argv) {
    Application* app = CurrentApplication();
    if (!app) {
        std::fputs("The program has no application object.\n", stderr);
        return 1;
    }
    QApplication toolkit(argc, argv);
    if (!app->Name().empty()) {
        QCoreApplication::setApplicationName(QString::fromStdString(app->Name()));
    }

    const int status = app->InitInstance() ? app->Run() : 0;
    const int exitStatus = app->ExitStatus();
    return status != 0 ? status : exitStatus;
}

} // namespace fw
