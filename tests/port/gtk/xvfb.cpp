// The virtual X server of the GTK tests, its screenshots and its input.
#include "xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace gtktest {

// Whatever step fails, the object is still built and Running() tells the outcome: display_ stays
// empty until a number has been read. pid_ is set as soon as fork() succeeds, so the destructor
// also ends a server that never reported one.
Xvfb::Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    pid_ = ::fork();
    if (pid_ == 0) {
        // The child writes to this descriptor after exec, so the write end stays inheritable,
        // while the read end was marked close-on-exec.
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        return;
    }
    // The server writes its display number once it accepts clients; give it ten seconds.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at the deadline again; a timeout or an
        // interrupted poll just goes round once more.
        if (::poll(&p, 1, 100) <= 0) continue;
        char c;
        ssize_t n = ::read(fds[0], &c, 1);
        // The parent has closed its own write end, so a child that exits early, as after a failed
        // exec, gives end of file here and ends the wait at once.
        if (n <= 0) break;
        if (c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return;
    // The bytes "99" and a newline become ":99".
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // Waiting after the signal reaps the child, so no zombie is left.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool Screenshot::SavePpm(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Binary PPM: after this header come three bytes a pixel, row by row, which is the order
    // pixels already has.
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (const Rgb& p : pixels) {
        unsigned char rgb[3] = {static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                                static_cast<unsigned char>(p.b)};
        std::fwrite(rgb, 1, 3, f);
    }
    return std::fclose(f) == 0;
}

Screenshot TakeScreenshot() {
    Screenshot shot;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return shot;
    Window root = DefaultRootWindow(d);
    XWindowAttributes attrs;
    XGetWindowAttributes(d, root, &attrs);
    XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(attrs.width), static_cast<unsigned>(attrs.height),
                              AllPlanes, ZPixmap);
    if (image) {
        shot.width = attrs.width;
        shot.height = attrs.height;
        shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                // The masks read red, green and blue from the top, middle and low byte of a 24-bit
                // pixel, the depth the server is started with: 0xFF8000 gives 255, 128, 0.
                unsigned long px = XGetPixel(image, x, y);
                shot.pixels[static_cast<size_t>(y) * shot.width + x] =
                    Rgb{static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF),
                        static_cast<int>(px & 0xFF)};
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return shot;
}

Box BoxOf(const Screenshot& shot, Rgb colour) {
    // The minima start past the far edge and the maxima at -1, so the first match sets all four,
    // and x1 still below 0 means no match.
    int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (!(shot.At(x, y) == colour)) continue;
            if (x < x0) x0 = x;
            if (y < y0) y0 = y;
            if (x > x1) x1 = x;
            if (y > y1) y1 = y;
        }
    }
    if (x1 < 0) return {};
    // Both edges are inclusive: matches from x 3 to x 5 make a width of 3.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

namespace {
// XSync makes the server process the queued events before the connection closes. Without a display
// fn is not called and the input is dropped silently.
template <typename Fn>
void WithDisplay(Fn fn) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    fn(d);
    XSync(d, False);
    XCloseDisplay(d);
}
}  // namespace

void PressKey(const char* keysymName) {
    WithDisplay([&](Display* d) {
        KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysymName));
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
    });
}

void MovePointer(int x, int y) {
    WithDisplay([&](Display* d) { XTestFakeMotionEvent(d, -1, x, y, 0); });
}

void ClickAt(int x, int y) {
    WithDisplay([&](Display* d) {
        // The motion is synced and given 50 ms before the press, so the program under test can
        // notice the pointer over its widget first; the button is then held for 30 ms.
        XTestFakeMotionEvent(d, -1, x, y, 0);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        XTestFakeButtonEvent(d, 1, True, 0);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        XTestFakeButtonEvent(d, 1, False, 0);
    });
}

}  // namespace gtktest
