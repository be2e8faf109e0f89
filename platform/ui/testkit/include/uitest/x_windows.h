// Windows of other programs on the test's X server, as a user would meet them:
// found by title, captured, and closed with the window manager's close request.
#pragma once
#include <optional>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/picture.h"

namespace uitest {

// The first shown top-level window whose title starts with `title`, waited for
// at most `ms`; 0 when none appeared.
unsigned long find_window(const std::string& title, int ms);
// Where it is on the screen and how large (pixels); nothing when it is gone.
std::optional<platform::ui::Rect> window_rect(unsigned long window);
// The size of the test's screen (pixels, at 0, 0); nothing without a display.
std::optional<platform::ui::Rect> screen_rect();
// Its pixels as the server shows them.
std::optional<platform::ui::RgbImage> capture_window(unsigned long window);
// Gives the window the keyboard focus, as a window manager does when a user
// clicks it (the test's X server runs none).
bool focus_window(unsigned long window);
// Asks the window's program to close it (the window manager's close request).
bool close_window(unsigned long window);

// Moves the pointer to screen point (x, y) and clicks the left button, through the
// X server as a user's click, over a connection of its own: any thread may call
// it, also while the test's main thread waits inside the program's loop. Answers
// once the server has taken the click.
bool click_screen(int x, int y);

// The window `window` is a transient of (0: none).
unsigned long transient_for(unsigned long window);

// The leak suppressions the toolkit needs, for the programs a test starts
// (LSAN_OPTIONS=suppressions=<file> with this text in the file).
const char* toolkit_leak_suppressions();

}  // namespace uitest
