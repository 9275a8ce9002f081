#include "tests/qt/x_window.h"

// Xlib defines macros (None, Status, CurrentTime, ...) that clash with names
// elsewhere: it is included in this file only.
#include <X11/Xlib.h>

#include <cstdlib>

namespace idwatch::testutil {

bool AskWindowToClose(const std::string& display, const std::string& window) {
  char* end = nullptr;
  const unsigned long id = std::strtoul(window.c_str(), &end, 10);
  if (id == 0 || end == window.c_str()) return false;
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(x, id, False, NoEventMask, &event);
  XSync(x, False);
  XCloseDisplay(x);
  return sent != 0;
}

}  // namespace idwatch::testutil
