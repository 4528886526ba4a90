// Starts a program on the X display and measures it from outside: the time until its window
// with the given title is mapped, and its peak resident memory. After the window has shown for
// SETTLE_MS it is asked to close, as the window manager would (WM_DELETE_WINDOW).
//
//   window_probe TITLE SETTLE_MS PROGRAM [ARGS...]
//
// Prints "startup_ms=<ms> maxrss_kb=<kB> exit=<status>"; exits non-zero when the window does not
// appear within 30 s or the program does not end within 10 s of the close request.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string WindowTitle(Display* display, Window window) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// Waits for the next X event up to the deadline; false when it passed.
bool NextEvent(Display* display, XEvent& event, Clock::time_point deadline) {
    while (XPending(display) == 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()));
    }
    XNextEvent(display, &event);
    return true;
}

void AskToClose(Display* display, Window window) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &message);
    XFlush(display);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_probe TITLE SETTLE_MS PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string title = argv[1];
    const int settleMs = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_probe: no X display\n");
        return 2;
    }
    // Map notifications of every top-level window, and the title changes of each one mapped.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        std::perror("window_probe: exec");
        _exit(127);
    }

    Window shown = None;
    const Clock::time_point giveUp = start + std::chrono::seconds(30);
    XEvent event;
    while (shown == None && NextEvent(display, event, giveUp)) {
        Window candidate = None;
        if (event.type == MapNotify) {
            candidate = event.xmap.window;
            XSelectInput(display, candidate, PropertyChangeMask);
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyNewValue) {
            candidate = event.xproperty.window; // the title may come after the map
        }
        if (candidate != None && WindowTitle(display, candidate) == title) {
            shown = candidate;
        }
    }
    const double startupMs =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (shown == None) {
        std::fprintf(stderr, "window_probe: no window \"%s\" within 30 s\n", title.c_str());
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return 1;
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    AskToClose(display, shown);
    int status = 0;
    rusage usage{};
    const Clock::time_point closeBy = Clock::now() + std::chrono::seconds(10);
    pid_t ended = 0;
    while ((ended = ::wait4(child, &status, WNOHANG, &usage)) == 0 && Clock::now() < closeBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended != child) {
        std::fprintf(stderr, "window_probe: the program did not end after the close request\n");
        ::kill(child, SIGKILL);
        ::wait4(child, &status, 0, &usage);
        XCloseDisplay(display);
        return 1;
    }
    XCloseDisplay(display);
    std::printf("startup_ms=%.1f maxrss_kb=%ld exit=%d\n", startupMs, usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
