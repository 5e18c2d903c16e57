// A virtual X server for the GTK tests, started by the test program itself, and what a user at
// that screen would see and do: a screenshot of the root window (libX11, saved as PPM), keys and
// clicks sent through XTest.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gtktest {

// Runs "Xvfb -displayfd <fd> -screen 0 1024x768x24 -nolisten tcp" (it picks a free display and
// writes its number to the pipe), sets DISPLAY, and ends it by its pid at destruction.
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    bool Running() const { return pid_ > 0 && !display_.empty(); }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The root window's pixels.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool SavePpm(const std::string& path) const;
};

struct Box {
    int x = 0, y = 0, width = 0, height = 0;  // width 0: nothing found
};

// A screenshot taken through its own connection to $DISPLAY; empty when it fails.
Screenshot TakeScreenshot();
// The bounding box of the pixels of one colour.
Box BoxOf(const Screenshot& shot, Rgb colour);

// Input as a user gives it, through XTest on a connection of its own.
void PressKey(const char* keysymName);    // e.g. "Escape", "Return"
void ClickAt(int x, int y);               // the left button, pressed and released
void MovePointer(int x, int y);

}  // namespace gtktest
