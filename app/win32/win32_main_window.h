#pragma once
// Win32MainWindow: MainWindow as a Win32 window with its controls, wired to
// the handlers. Built from the layout in layout.h; the list shows the report
// list model (report_list_view.h).
//
// The window is laid out for the DPI of its monitor (layout.h scaled, the
// default GUI font at that DPI), and again at the rectangle Windows suggests
// when that DPI changes (WM_DPICHANGED: the window moved to another monitor,
// or the monitor's scale was changed).
//
// Closing (WM_CLOSE) asks first when rows no export has written are listed
// (OnCloseRequested); the session's end (WM_QUERYENDSESSION, WM_ENDSESSION)
// exports them without asking, then closes. When that export fails the
// query answers FALSE and ShutdownBlockReasonCreate tells the user why.
// The question's box runs its own message loop, so the query may come while
// it is open: once the export has written what it asks about, it is taken
// back, and asked anew about what is left or, with nothing left, the window
// closes; a log-off then called off finds no untrue question on the screen.
//
// Threads: created, used and destroyed on the user-interface thread, which
// must run a message loop that passes every message through
// HandleWindowMessage (message_loop.h). Workers never touch it.

#include <windows.h>

#include <atomic>
#include <memory>

#include "app/main_window.h"
#include "app/win32/dpi.h"
#include "app/win32/layout.h"
#include "app/win32/report_list_view.h"
#include "state/shared_state.h"

namespace idwatch::win32 {

// The text of a control through GetWindowTextW / SetWindowTextW.
class WindowTextControl final : public TextControl {
 public:
  HWND handle = nullptr;
  Text GetText() const override;
  void SetText(const Text& text) override;
};

// 时钟1 as the window's timer: WM_TIMER ticks, one per period.
class WindowTimer final : public TimerControl {
 public:
  HWND window = nullptr;

 protected:
  void Restart(int milliseconds) override;
};

class Win32MainWindow : public MainWindow {
 public:
  // Creates the window and its controls, centred on the work area and not
  // yet shown. Null when the window cannot be created.
  static std::unique_ptr<Win32MainWindow> Create(std::shared_ptr<SharedState> state);
  // Destroys the window if it still exists.
  ~Win32MainWindow() override;

  // Shows the window and activates it; the list gets the focus.
  void Show(int showCommand = SW_SHOWNORMAL);

  TextControl& 延时() override { return delay_; }
  TextControl& 贴吧() override { return forum_; }
  TextControl& 检测() override { return check_; }
  TextControl& 标签1() override { return counter_; }
  TimerControl& 时钟1() override { return timer_; }

  HWND Handle() const { return window_; }
  // The DPI the window is laid out for.
  int Dpi() const { return dpi_; }
  HWND Control(ControlId id) const { return GetDlgItem(window_, id); }
  // False once the window has been closed.
  bool IsOpen() const { return window_ != nullptr; }

 protected:
  // A window made by a derived class (the tests', with an export directory
  // of their own) is created through Open, as Create does.
  explicit Win32MainWindow(std::shared_ptr<SharedState> state);
  static bool Open(Win32MainWindow& window);

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  bool CreateControls();
  void OnCommand(int id, int code);
  LRESULT OnNotify(NMHDR& header);
  void OnActivate(bool active);
  void RestoreFocus();
  // WM_DPICHANGED: the window to `suggested`, the controls, their font and
  // the list's columns laid out for `dpi`.
  void OnDpiChanged(int dpi, const RECT& suggested);
  void OnDestroy();
  // The title shows the state's latest event (empty until the first).
  void ShowLatestEvent();
  // WM_CLOSE: asks about unexported rows (OnCloseRequested), then closes or
  // stays.
  void OnCloseMessage();
  // Destroys the window and ends the message loop.
  void Close();

  HWND window_ = nullptr;
  int dpi_ = kLayoutDpi;
  ControlFont font_;  // the controls', at dpi_
  HWND lastFocus_ = nullptr;  // the control that had the focus when the window was left
  std::unique_ptr<ReportListView> list_;
  std::shared_ptr<std::atomic<bool>> latestPosted_ = std::make_shared<std::atomic<bool>>(false);
  WindowTextControl delay_;
  WindowTextControl forum_;
  WindowTextControl check_;
  WindowTextControl counter_;
  WindowTimer timer_;
  bool asking_ = false;  // the question about unexported rows is open
};

}  // namespace idwatch::win32
