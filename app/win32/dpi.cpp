#include "app/win32/dpi.h"

#include <utility>

#include "app/win32/layout.h"

namespace idwatch::win32 {
namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// A function of user32.dll (which every window's process has loaded), or
// null on a Windows that lacks it.
template <typename F>
F User32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

HFONT GuiFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

}  // namespace

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kLayoutDpi;
}

int WindowDpi(HWND window) {
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  const UINT dpi = getDpiForWindow && window ? getDpiForWindow(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

RECT OuterRectangle(RECT client, DWORD style, DWORD exStyle, int dpi) {
  static const auto adjustForDpi = User32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
  RECT outer = client;
  if (!adjustForDpi || !adjustForDpi(&outer, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
    outer = client;
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  }
  return outer;
}

ControlFont::ControlFont() : font_(GuiFont()) {}

ControlFont::ControlFont(int dpi) : font_(GuiFont()) {
  const int systemDpi = SystemDpi();
  if (dpi == systemDpi) return;
  LOGFONTW shape{};
  if (GetObjectW(font_, sizeof shape, &shape) != sizeof shape) return;
  shape.lfHeight = MulDiv(shape.lfHeight, dpi, systemDpi);
  shape.lfWidth = MulDiv(shape.lfWidth, dpi, systemDpi);
  // Should no font be made, the controls keep the system's: the text is
  // then only smaller or larger than it should be.
  if (HFONT made = CreateFontIndirectW(&shape)) {
    font_ = made;
    made_ = true;
  }
}

ControlFont::ControlFont(ControlFont&& other) noexcept
    : font_(std::exchange(other.font_, GuiFont())), made_(std::exchange(other.made_, false)) {}

ControlFont& ControlFont::operator=(ControlFont&& other) noexcept {
  if (this != &other) {
    if (made_) DeleteObject(font_);
    font_ = std::exchange(other.font_, GuiFont());
    made_ = std::exchange(other.made_, false);
  }
  return *this;
}

ControlFont::~ControlFont() {
  if (made_) DeleteObject(font_);
}

}  // namespace idwatch::win32
