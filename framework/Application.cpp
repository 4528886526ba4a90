#include "Application.h"

#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace fw {

namespace {

Application* g_app = nullptr;
std::string g_programName;

std::string ProgramName(const char* argv0) {
    const std::string path = argv0 ? argv0 : "";
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? std::string("program") : name;
}

std::string Described(const char* variable) {
    const QByteArray value = qgetenv(variable);
    return value.isEmpty() ? std::string(variable) + " unset"
                           : std::string(variable) + "=" + value.toStdString();
}

void SayNoDisplay(const std::string& why) {
    std::fprintf(stderr, "%s: cannot show its window: %s\n", g_programName.c_str(), why.c_str());
}

// While the toolkit connects to the display its complaints wait here; a fatal one (no display
// could be reached, no platform plugin works) ends the program with one line, not a core dump.
QtMessageHandler g_previousHandler = nullptr;
struct HeldMessage {
    QtMsgType type;
    QString text;
};
QList<HeldMessage> g_held;

void HoldStartupMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        SayNoDisplay("no display could be reached (" + Described("DISPLAY") + ", " +
                     Described("WAYLAND_DISPLAY") + ", " + Described("QT_QPA_PLATFORM") + ")");
        std::_Exit(1); // the toolkit is half made: nothing of it can be torn down
    }
    g_held.push_back({type, text});
}

void ReleaseStartupMessages() {
    qInstallMessageHandler(g_previousHandler);
    const QList<HeldMessage> held = std::exchange(g_held, {});
    for (const HeldMessage& message : held) {
        const QMessageLogContext context;
        qt_message_output(message.type, context, message.text);
    }
}

QString FromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void ApplyIdentity(const Application& app) {
    const ApplicationIdentity& identity = app.Identity();
    const std::string& name = identity.name.empty() ? app.Name() : identity.name;
    if (!name.empty()) {
        QCoreApplication::setApplicationName(FromStd(name));
    }
    if (!identity.version.empty()) {
        QCoreApplication::setApplicationVersion(FromStd(identity.version));
    }
    if (!identity.organizationName.empty()) {
        QCoreApplication::setOrganizationName(FromStd(identity.organizationName));
    }
    if (!identity.organizationDomain.empty()) {
        QCoreApplication::setOrganizationDomain(FromStd(identity.organizationDomain));
    }
    if (!identity.desktopFileName.empty()) {
        QGuiApplication::setDesktopFileName(FromStd(identity.desktopFileName));
    }
}

enum class Request { Run, Help, Version };

// -h, --help, -V and --version act before anything else, so that they work without a display; the
// first of them decides.
Request RequestOf(int argc, char** argv) {
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (argument == "-h" || argument == "--help") {
            return Request::Help;
        }
        if (argument == "-V" || argument == "--version") {
            return Request::Version;
        }
    }
    return Request::Run;
}

// Whether the environment or the toolkit's own options decide where the window goes: a
// platform plugin (QT_QPA_PLATFORM, -platform NAME) or an X display (-display NAME), each option
// also with two dashes. Without one of them a display must be named in DISPLAY or
// WAYLAND_DISPLAY.
bool DisplayOrPlatformNamed(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return true;
    }
    for (int i = 1; i + 1 < argc && argv[i]; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (argument == "-platform" || argument == "--platform" || argument == "-display" ||
            argument == "--display") {
            return true;
        }
    }
    return false;
}

// Writes `text` to standard output; 0 when all of it got there, else 1 with a line saying so.
int PrintToStdout(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write to standard output\n", g_programName.c_str());
        return 1;
    }
    return 0;
}

std::string VersionLine(const Application& app) {
    const ApplicationIdentity& identity = app.Identity();
    const std::string& name = identity.name.empty() ? app.Name() : identity.name;
    std::string line = g_programName;
    if (!name.empty() && name != g_programName) {
        line += " (" + name + ")";
    }
    if (!identity.version.empty()) {
        line += " " + identity.version;
    }
    return line + "\n";
}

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
    g_programName = ProgramName(argc > 0 ? argv[0] : nullptr);
    Application* app = CurrentApplication();
    if (!app) {
        std::fprintf(stderr, "%s: the program has no application object.\n", g_programName.c_str());
        return 1;
    }
    switch (RequestOf(argc, argv)) {
    case Request::Help:
        return PrintToStdout("Usage: " + g_programName + " [OPTION]...\n" + app->CommandLineHelp());
    case Request::Version:
        return PrintToStdout(VersionLine(*app));
    case Request::Run:
        break;
    }
    // Without a chosen platform the toolkit looks for an X or Wayland display; with neither
    // named there is nothing to try.
    if (!DisplayOrPlatformNamed(argc, argv) && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        SayNoDisplay("no display (DISPLAY and WAYLAND_DISPLAY are unset)");
        return 1;
    }

    g_previousHandler = qInstallMessageHandler(HoldStartupMessage);
    QApplication toolkit(argc, argv);
    ReleaseStartupMessages();
    // The toolkit has taken its own options out of the command line. What is left means nothing
    // to the program and is ignored, so a launcher that passes a file or an option of its own
    // still gets the window.
    ApplyIdentity(*app);

    const int status = app->InitInstance() ? app->Run() : 0;
    const int exitStatus = app->ExitStatus();
    return status != 0 ? status : exitStatus;
}

} // namespace fw
