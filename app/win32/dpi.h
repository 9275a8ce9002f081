#pragma once
// What the window needs to lay itself out for the DPI of its monitor: that
// DPI, the outer size a client area takes at it, and the controls' font at
// it. The program is per-monitor DPI aware (its manifest says so), so Windows
// never stretches the window as a bitmap: the window scales its layout
// itself (layout.h), at start-up and on WM_DPICHANGED.
//
// GetDpiForWindow and AdjustWindowRectExForDpi exist from Windows 10 1607
// on: they are looked up at run time, and on an older Windows every window
// has the system's DPI.
//
// Threads: the user-interface thread.

#include <windows.h>

namespace idwatch::win32 {

// The DPI the system runs at (that of the screen's device context), which
// every monitor has on a Windows without per-monitor DPI.
int SystemDpi();

// The DPI of the monitor `window` is on; the system's where the system does
// not tell it.
int WindowDpi(HWND window);

// The outer rectangle of a window of `style` and `exStyle` (without a menu)
// whose client area is `client`, with frame and title bar as large as they
// are at `dpi`.
RECT OuterRectangle(RECT client, DWORD style, DWORD exStyle, int dpi);

// The font of the window's controls at one DPI: the default GUI font, which
// the system makes for its own DPI; at another DPI the same font with its
// height scaled to that DPI, rounded as MulDiv rounds. A font it made is
// deleted with it (set the next one on the controls first); the stock font
// never is.
class ControlFont {
 public:
  // The default GUI font as it is.
  ControlFont();
  explicit ControlFont(int dpi);
  ControlFont(ControlFont&& other) noexcept;
  ControlFont& operator=(ControlFont&& other) noexcept;
  ~ControlFont();
  ControlFont(const ControlFont&) = delete;
  ControlFont& operator=(const ControlFont&) = delete;

  HFONT Handle() const { return font_; }

 private:
  HFONT font_;
  bool made_ = false;  // by this object, which deletes it
};

}  // namespace idwatch::win32
