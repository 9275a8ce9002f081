#pragma once
// The main window's fixed layout: its outer size and, for every control, its
// identifier, kind, start text, styles and place in the client area. The
// window is built from this table, and the GUI tests find the controls by
// these identifiers. Sizes and places are pixels at 96 DPI; at another DPI
// the window multiplies every one of them by DPI / 96 (Scaled).

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <string_view>

#include "app/window_texts.h"

namespace idwatch::win32 {

// Control identifiers. None is IDOK (1) or IDCANCEL (2): the dialog keyboard
// handling in the message loop sends those for Enter and Escape, and they
// must reach no handler.
enum ControlId : int {
  kListId = 101,  // ip超级列表
  kDelayId,       // 延时
  kForumId,       // 贴吧
  kCheckId,       // 检测
  kExportId,      // 导出
  kCountCaptionId,  // 标签2
  kCounterId,       // 标签1
};

// The window class, by which other programs (and the end-to-end test) find
// the window.
inline constexpr wchar_t kWindowClass[] = L"IdwatchMainWindow";

// 时钟1: the one timer of the window.
inline constexpr UINT_PTR kTimerId = 1;

inline constexpr int kWindowWidth = 411;  // outer size, frame and title bar included
inline constexpr int kWindowHeight = 250;

// The DPI at which the sizes and places below hold as they are.
inline constexpr int kLayoutDpi = 96;

// `pixels` at 96 DPI as many pixels at `dpi`, rounded half away from zero
// as MulDiv rounds: 411 at 144 DPI is 617.
inline int Scaled(int pixels, int dpi) { return MulDiv(pixels, dpi, kLayoutDpi); }

struct ControlLayout {
  int id;
  const wchar_t* className;
  std::string_view text;  // UTF-8
  DWORD style;  // besides WS_CHILD | WS_VISIBLE
  DWORD exStyle;
  int left, top, width, height;
};

// The control's place in the client area at `dpi`: its left and top edge and
// its width and height each scaled.
inline RECT PlaceAt(const ControlLayout& layout, int dpi) {
  const int left = Scaled(layout.left, dpi);
  const int top = Scaled(layout.top, dpi);
  return RECT{left, top, left + Scaled(layout.width, dpi), top + Scaled(layout.height, dpi)};
}

inline constexpr DWORD kEditStyle = WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
inline constexpr DWORD kButtonStyle = WS_TABSTOP | BS_PUSHBUTTON;
// SS_NOPREFIX: a "&" in a caption is shown, not taken as a mnemonic.
inline constexpr DWORD kLabelStyle = SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
// A virtual list: the rows are read from the report list model when drawn.
inline constexpr DWORD kListStyle =
    WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA;
inline constexpr DWORD kListExStyle = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;

// In creation order, which is also the tab order.
inline constexpr std::array<ControlLayout, 7> kControls{{
    {kListId, WC_LISTVIEWW, "", kListStyle, WS_EX_CLIENTEDGE, 0, 0, 400, 176},
    {kDelayId, WC_EDITW, window_text::kDelayHint, kEditStyle, WS_EX_CLIENTEDGE, 7, 179, 80, 20},
    {kForumId, WC_EDITW, window_text::kForumHint, kEditStyle, WS_EX_CLIENTEDGE, 7, 200, 80, 20},
    {kCheckId, WC_BUTTONW, window_text::kCheckIdle, kButtonStyle, 0, 96, 184, 80, 32},
    {kExportId, WC_BUTTONW, window_text::kExportCaption, kButtonStyle, 0, 192, 184, 80, 32},
    {kCountCaptionId, WC_STATICW, window_text::kCountCaption, kLabelStyle, 0, 304, 192, 32, 24},
    {kCounterId, WC_STATICW, window_text::kCounterStart, kLabelStyle, 0, 344, 192, 48, 24},
}};

struct ColumnSpec {
  std::string_view header;  // UTF-8
  int width;  // at 96 DPI
};

inline constexpr std::array<ColumnSpec, 3> kColumns{{{window_text::kColumnHeaders[0], 40},
                                                     {window_text::kColumnHeaders[1], 100},
                                                     {window_text::kColumnHeaders[2], 250}}};

}  // namespace idwatch::win32
