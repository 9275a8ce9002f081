#pragma once
// Talking to a window on an X display as a window manager does. POSIX only.

#include <string>

namespace idwatch::testutil {

// Asks the top-level window (its id as xdotool prints it) to close, as a
// window manager's close button does: the WM_DELETE_WINDOW message of the
// WM_PROTOCOLS protocol. False when the display or the window cannot be
// reached.
bool AskWindowToClose(const std::string& display, const std::string& window);

}  // namespace idwatch::testutil
