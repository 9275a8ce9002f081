// The Win32 window on a screen of more than 96 DPI, in this process: run
// under Wine in a prefix of its own whose screen has IDWATCH_TEST_DPI dots
// per inch (scripts/prepare-wine-gui.sh), while every other GUI test keeps
// Wine's 96. The window is laid out for that DPI as it opens, and again for
// whatever DPI a WM_DPICHANGED names; at each, its captions fit their
// controls.
#include "app/win32/win32_main_window.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "app/win32/dpi.h"
#include "app/win32/layout.h"
#include "tests/win32/gui_test_support.h"

#ifndef IDWATCH_TEST_DPI
#error "IDWATCH_TEST_DPI names the DPI of the Wine prefix the test runs in"
#endif

namespace idwatch::win32 {
namespace {

using namespace test;

constexpr int kScreenDpi = IDWATCH_TEST_DPI;

RECT PlaceInClient(HWND control, HWND parent) {
  RECT place;
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

int Height(HFONT font) {
  LOGFONTW shape{};
  GetObjectW(font, sizeof shape, &shape);
  return shape.lfHeight < 0 ? -shape.lfHeight : shape.lfHeight;
}

// How far `text` in `font` reaches to the right of where it starts, and how
// tall its lines are. The last character's trailing blank (its C width) is
// not counted: it is no ink, and the full-width colon that ends "次数：" is
// mostly such blank, which already at 96 DPI passes its label's edge by a
// pixel without anything showing.
SIZE InkExtent(HWND control, HFONT font, const std::wstring& text) {
  HDC context = GetDC(control);
  HGDIOBJ former = SelectObject(context, font);
  SIZE extent{};
  GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &extent);
  ABC last{};
  if (!text.empty() && GetCharABCWidthsW(context, text.back(), text.back(), &last) && last.abcC > 0) {
    extent.cx -= last.abcC;
  }
  TEXTMETRICW metrics{};
  GetTextMetricsW(context, &metrics);
  extent.cy = metrics.tmHeight;
  SelectObject(context, former);
  ReleaseDC(control, context);
  return extent;
}

class DpiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = std::make_shared<SharedState>();
    window = Win32MainWindow::Create(state_);
    ASSERT_TRUE(window);
    window->Show();
    PumpFor(window->Handle(), 100ms);
  }

  void TearDown() override {
    window.reset();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  HWND Control(ControlId id) const { return window->Control(id); }
  HWND Header() const { return reinterpret_cast<HWND>(SendMessageW(Control(kListId), LVM_GETHEADER, 0, 0)); }
  int ColumnWidth(int column) const {
    return static_cast<int>(SendMessageW(Control(kListId), LVM_GETCOLUMNWIDTH, column, 0));
  }

  // Every caption the window starts with, and every column header, inside
  // its control at the font the control has.
  void ExpectTextFits() const {
    for (const ControlLayout& layout : kControls) {
      if (layout.id == kListId) continue;
      HWND control = Control(static_cast<ControlId>(layout.id));
      const std::wstring text = WindowText(control);
      SCOPED_TRACE(layout.id);
      RECT client;
      GetClientRect(control, &client);
      int room = client.right - client.left;
      if (layout.className == std::wstring(WC_EDITW)) {
        const auto margins = SendMessageW(control, EM_GETMARGINS, 0, 0);
        room -= LOWORD(margins) + HIWORD(margins);
      }
      const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
      const SIZE ink = InkExtent(control, font, text);
      EXPECT_LE(ink.cx, room) << "the width of the caption's ink";
      EXPECT_LE(ink.cy, client.bottom - client.top) << "the height of the caption's lines";
    }
    HWND header = Header();
    const auto font = reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0));
    RECT headerPlace;
    GetClientRect(header, &headerPlace);
    for (int column = 0; column < static_cast<int>(kColumns.size()); ++column) {
      SCOPED_TRACE(column);
      wchar_t text[64] = {};
      HDITEMW item{};
      item.mask = HDI_TEXT;
      item.pszText = text;
      item.cchTextMax = 64;
      ASSERT_TRUE(SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item)));
      const SIZE ink = InkExtent(header, font, text);
      EXPECT_LE(ink.cx, ColumnWidth(column));
      EXPECT_LE(ink.cy, headerPlace.bottom - headerPlace.top);
    }
  }

  std::unique_ptr<Win32MainWindow> window;

 private:
  std::shared_ptr<SharedState> state_;
};

// What Windows reads from the manifest: per-monitor awareness (version 2,
// else the first version) where the 2016 setting is known, and the older
// setting's per-monitor form before that.
TEST_F(DpiTest, ManifestAsksForPerMonitorAwareness) {
  struct Setting {
    const wchar_t* space;
    const wchar_t* name;
    std::wstring value;
  };
  const Setting settings[] = {
      {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness", L"PerMonitorV2, PerMonitor"},
      {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true/pm"},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.name);
    wchar_t value[128] = {};
    SIZE_T written = 0;
    ASSERT_TRUE(QueryActCtxSettingsW(0, nullptr, setting.space, setting.name, value, 128, &written));
    EXPECT_EQ(std::wstring(value), setting.value);
  }
}

// As it opens, the window has the screen's DPI and the 96-DPI layout times
// 1.5 (at 144 DPI), the default GUI font as the system made it for that DPI,
// and room for every caption.
TEST_F(DpiTest, OpensLaidOutForTheScreensDpi) {
  ASSERT_EQ(kScreenDpi, 144) << "the expected places below are those at 144 DPI";
  ASSERT_EQ(SystemDpi(), kScreenDpi) << "the Wine prefix's LogPixels";
  EXPECT_EQ(WindowDpi(window->Handle()), kScreenDpi);
  EXPECT_EQ(window->Dpi(), kScreenDpi);

  HWND main = window->Handle();
  RECT outer;
  GetWindowRect(main, &outer);
  EXPECT_EQ(outer.right - outer.left, 617);  // 411 x 1.5, rounded up as MulDiv does
  EXPECT_EQ(outer.bottom - outer.top, 375);
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_NEAR((outer.left + outer.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((outer.top + outer.bottom) / 2, (work.top + work.bottom) / 2, 1);

  struct Expected {
    ControlId id;
    RECT place;  // left, top, right, bottom in the client area
  };
  const Expected controls[] = {
      {kListId, {0, 0, 600, 264}},          {kDelayId, {11, 269, 131, 299}},
      {kForumId, {11, 300, 131, 330}},      {kCheckId, {144, 276, 264, 324}},
      {kExportId, {288, 276, 408, 324}},    {kCountCaptionId, {456, 288, 504, 324}},
      {kCounterId, {516, 288, 588, 324}},
  };
  HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const Expected& expected : controls) {
    SCOPED_TRACE(expected.id);
    const RECT place = PlaceInClient(Control(expected.id), main);
    EXPECT_EQ(place.left, expected.place.left);
    EXPECT_EQ(place.top, expected.place.top);
    EXPECT_EQ(place.right, expected.place.right);
    EXPECT_EQ(place.bottom, expected.place.bottom);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(Control(expected.id), WM_GETFONT, 0, 0)), guiFont);
  }
  EXPECT_EQ(ColumnWidth(0), 60);
  EXPECT_EQ(ColumnWidth(1), 150);
  EXPECT_EQ(ColumnWidth(2), 375);
  ExpectTextFits();
}

// The window moved to a monitor of another DPI (the message is sent here as
// Windows sends it): it takes the rectangle Windows suggests, and lays out
// its controls, their font and the list's columns for the new DPI; back at
// 96 DPI everything is as the 96-DPI layout gives it.
TEST_F(DpiTest, LaysItselfOutAgainWhenTheDpiChanges) {
  HWND main = window->Handle();
  HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const int screenFontHeight = Height(guiFont);
  for (int dpi : {96, 192, 120, kScreenDpi, 96}) {
    SCOPED_TRACE(dpi);
    RECT suggested{20, 10, 20 + Scaled(kWindowWidth, dpi), 10 + Scaled(kWindowHeight, dpi)};
    SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    PumpFor(main, 50ms);
    EXPECT_EQ(window->Dpi(), dpi);
    RECT outer;
    GetWindowRect(main, &outer);
    EXPECT_EQ(outer.left, suggested.left);
    EXPECT_EQ(outer.top, suggested.top);
    EXPECT_EQ(outer.right, suggested.right);
    EXPECT_EQ(outer.bottom, suggested.bottom);

    for (const ControlLayout& layout : kControls) {
      SCOPED_TRACE(layout.id);
      HWND control = Control(static_cast<ControlId>(layout.id));
      const RECT place = PlaceInClient(control, main);
      const RECT expected = PlaceAt(layout, dpi);
      EXPECT_EQ(place.left, expected.left);
      EXPECT_EQ(place.top, expected.top);
      EXPECT_EQ(place.right, expected.right);
      EXPECT_EQ(place.bottom, expected.bottom);
      const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
      if (dpi == kScreenDpi) {
        EXPECT_EQ(font, guiFont) << "at the screen's own DPI, the system's font itself";
      } else {
        EXPECT_NEAR(Height(font), screenFontHeight * dpi / double(kScreenDpi), 1.0);
      }
    }
    if (dpi == kLayoutDpi) {
      const RECT list = PlaceInClient(Control(kListId), main);
      EXPECT_EQ(list.right, 400);
      EXPECT_EQ(list.bottom, 176);
    }
    for (int column = 0; column < static_cast<int>(kColumns.size()); ++column) {
      EXPECT_EQ(ColumnWidth(column), Scaled(kColumns[column].width, dpi)) << column;
    }
    ExpectTextFits();
  }
}

}  // namespace
}  // namespace idwatch::win32
