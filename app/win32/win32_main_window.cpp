#include "app/win32/win32_main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>

#include "app/handlers.h"
#include "app/win32/dpi.h"
#include "app/win32/program_icon.h"
#include "app/win32/wide_text.h"

namespace idwatch::win32 {
namespace {

// Posted by the list's change notice (report_list_view.h).
constexpr UINT kListChangedMessage = WM_APP + 1;
// Posted when 延时 has lost the focus; see OnCommand.
constexpr UINT kDelayLeftMessage = WM_APP + 2;
// Posted when the latest event changed: the title shows it (ShowLatestEvent).
constexpr UINT kLatestEventMessage = WM_APP + 9;

// What the log-off screen shows while a failed export keeps the session
// from ending.
constexpr wchar_t kExportFailedReason[] = L"有 ID 未能导出，已留在恢复文件中，下次启动时恢复";

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

HINSTANCE ThisModule() { return GetModuleHandleW(nullptr); }

// The program's icon at the size the system metric names; the system's
// application icon in an executable without the icon resource (the GUI tests).
HICON ProgramIcon(int widthMetric, int heightMetric) {
  auto* icon = static_cast<HICON>(LoadImageW(ThisModule(), MAKEINTRESOURCEW(IDWATCH_PROGRAM_ICON), IMAGE_ICON,
                                             GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric),
                                             LR_SHARED));
  return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

bool RegisterWindowClass(WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = ThisModule();
  windowClass.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
  windowClass.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The outer rectangle at `dpi`: 411 x 250 at 96 DPI, scaled, centred on the
// work area. Should the platform's frame and title bar be so large that the
// client area could not hold the controls, the window grows just enough to
// hold them.
RECT WindowRectangle(int dpi) {
  int clientRight = 0;
  int clientBottom = 0;
  for (const ControlLayout& layout : kControls) {
    const RECT place = PlaceAt(layout, dpi);
    clientRight = std::max<int>(clientRight, place.right);
    clientBottom = std::max<int>(clientBottom, place.bottom);
  }
  const RECT needed = OuterRectangle(RECT{0, 0, clientRight, clientBottom}, kWindowStyle, 0, dpi);
  const int width = std::max<int>(Scaled(kWindowWidth, dpi), needed.right - needed.left);
  const int height = std::max<int>(Scaled(kWindowHeight, dpi), needed.bottom - needed.top);

  RECT workArea{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
  const int left = workArea.left + (workArea.right - workArea.left - width) / 2;
  const int top = workArea.top + (workArea.bottom - workArea.top - height) / 2;
  return RECT{left, top, left + width, top + height};
}

}  // namespace

Text WindowTextControl::GetText() const {
  const int length = GetWindowTextLengthW(handle);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(handle, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return TextFromWide(text);
}

void WindowTextControl::SetText(const Text& text) { SetWindowTextW(handle, WideFromText(text).c_str()); }

void WindowTimer::Restart(int milliseconds) {
  KillTimer(window, kTimerId);
  if (milliseconds > 0) SetTimer(window, kTimerId, static_cast<UINT>(milliseconds), nullptr);
}

Win32MainWindow::Win32MainWindow(std::shared_ptr<SharedState> state) : MainWindow(std::move(state)) {}

std::unique_ptr<Win32MainWindow> Win32MainWindow::Create(std::shared_ptr<SharedState> state) {
  std::unique_ptr<Win32MainWindow> window(new Win32MainWindow(std::move(state)));
  if (!Open(*window)) return nullptr;
  return window;
}

bool Win32MainWindow::Open(Win32MainWindow& window) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  if (!RegisterWindowClass(WindowProcedure)) return false;
  // The window opens on the primary monitor, which has the system's DPI
  // unless the monitors differ; then its own DPI gives its size.
  window.dpi_ = SystemDpi();
  RECT place = WindowRectangle(window.dpi_);
  // WM_NCCREATE ties the window to the object and sets window_.
  CreateWindowExW(0, kWindowClass, L"", kWindowStyle, place.left, place.top, place.right - place.left,
                  place.bottom - place.top, nullptr, nullptr, ThisModule(), &window);
  if (!window.window_) return false;
  if (const int dpi = WindowDpi(window.window_); dpi != window.dpi_) {
    window.dpi_ = dpi;
    place = WindowRectangle(dpi);
    SetWindowPos(window.window_, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return window.CreateControls();
}

Win32MainWindow::~Win32MainWindow() {
  if (window_) DestroyWindow(window_);
}

bool Win32MainWindow::CreateControls() {
  font_ = ControlFont(dpi_);
  for (const ControlLayout& layout : kControls) {
    const RECT place = PlaceAt(layout, dpi_);
    HWND control = CreateWindowExW(layout.exStyle, layout.className, WideFromUtf8(layout.text).c_str(),
                                   WS_CHILD | WS_VISIBLE | layout.style, place.left, place.top,
                                   place.right - place.left, place.bottom - place.top, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), ThisModule(),
                                   nullptr);
    if (!control) return false;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), FALSE);
  }
  // No length limit (0 asks for the largest the edit box can hold).
  SendMessageW(Control(kDelayId), EM_SETLIMITTEXT, 0, 0);
  SendMessageW(Control(kForumId), EM_SETLIMITTEXT, 0, 0);

  delay_.handle = Control(kDelayId);
  forum_.handle = Control(kForumId);
  check_.handle = Control(kCheckId);
  counter_.handle = Control(kCounterId);
  timer_.window = window_;
  list_ = std::make_unique<ReportListView>(window_, Control(kListId), ip超级列表(), kListChangedMessage, dpi_);

  // Runs on the thread that set the event: posts, at most one message on its
  // way at a time, and returns.
  State().latest.SetListener([posted = latestPosted_, window = window_] {
    if (!posted->exchange(true) && !PostMessageW(window, kLatestEventMessage, 0, 0)) posted->store(false);
  });
  ShowLatestEvent();
  return true;
}

void Win32MainWindow::ShowLatestEvent() {
  latestPosted_->store(false);
  SetWindowTextW(window_, WideFromText(State().latest.Get()).c_str());
}

void Win32MainWindow::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  if (GetActiveWindow() == window_) RestoreFocus();
}

LRESULT CALLBACK Win32MainWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->OnMessage(window, message, wParam, lParam);
}

LRESULT Win32MainWindow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<NMHDR*>(lParam));
    case WM_TIMER:
      // A tick already queued when the timer was stopped is dropped.
      if (wParam == kTimerId && timer_.Period() > 0) OnTimerTick(*this);
      return 0;
    case kDelayLeftMessage:
      // The focus leaving 延时 for the question about closing is no user's
      // doing.
      if (!asking_) OnDelayLostFocus(*this);
      return 0;
    case kListChangedMessage:
      if (list_) list_->OnModelChanged();
      return 0;
    case kLatestEventMessage:
      ShowLatestEvent();
      return 0;
    case WM_ACTIVATE:
      OnActivate(LOWORD(wParam) != WA_INACTIVE);
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_DPICHANGED:
      if (lParam) OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      OnCloseMessage();
      return 0;
    case WM_QUERYENDSESSION:
      // The session may end: what no export has written goes to a file now,
      // without a question (nobody may be there to answer it). When that
      // fails the session is asked to wait, and told why; the rows stay in
      // the recovery file.
      if (OnSessionEnding(*this)) {
        ShutdownBlockReasonDestroy(window_);
        return TRUE;
      }
      ShutdownBlockReasonCreate(window_, kExportFailedReason);
      return FALSE;
    case WM_ENDSESSION:
      if (wParam) {
        OnSessionEnd(*this);  // what came since the query
        Close();
      } else {
        ShutdownBlockReasonDestroy(window_);  // the session goes on
      }
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void Win32MainWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  if (dpi <= 0) return;
  dpi_ = dpi;
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // The controls take the new font before the old one goes.
  ControlFont font(dpi);
  for (const ControlLayout& layout : kControls) {
    HWND control = Control(static_cast<ControlId>(layout.id));
    if (!control) continue;
    const RECT place = PlaceAt(layout, dpi);
    SetWindowPos(control, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.Handle()), TRUE);
  }
  font_ = std::move(font);
  if (list_) list_->ScaleColumns(dpi);
}

void Win32MainWindow::OnCloseMessage() {
  // Another close while the question is open (its box runs a loop of its
  // own) waits for the answer to the first.
  if (asking_) return;
  asking_ = true;
  const bool mayClose = OnCloseRequested(*this);
  asking_ = false;
  // The session may have ended the program while the question was open.
  if (mayClose && window_) Close();
}

void Win32MainWindow::Close() {
  // Closing the window ends the program: the loop ends with WM_QUIT.
  DestroyWindow(window_);
  PostQuitMessage(0);
}

void Win32MainWindow::OnCommand(int id, int code) {
  switch (id) {
    case kCheckId:
      if (code == BN_CLICKED) OnCheckClicked(*this);
      break;
    case kExportId:
      if (code == BN_CLICKED) OnExportClicked(*this);
      break;
    case kDelayId:
      if (code == EN_SETFOCUS) OnDelayGotFocus(*this);
      // The warning waits until the focus has fully moved on: a message box
      // shown in the middle of the focus change would take the focus while
      // the change is still under way.
      if (code == EN_KILLFOCUS) PostMessageW(window_, kDelayLeftMessage, 0, 0);
      break;
    case kForumId:
      if (code == EN_SETFOCUS) OnForumGotFocus(*this);
      break;
    default:
      break;
  }
}

LRESULT Win32MainWindow::OnNotify(NMHDR& header) {
  if (header.idFrom == kListId && header.code == LVN_GETDISPINFOW && list_) {
    list_->OnGetDisplayInfo(reinterpret_cast<NMLVDISPINFOW&>(header));
  }
  if (header.idFrom == kListId && header.code == LVN_ODFINDITEMW) {
    return list_ ? list_->OnFindItem(reinterpret_cast<const NMLVFINDITEMW&>(header)) : -1;
  }
  return 0;
}

// The window handles its activation itself: the default would put the focus
// on the window instead of on one of its controls.
void Win32MainWindow::OnActivate(bool active) {
  if (active) {
    RestoreFocus();
    return;
  }
  HWND focus = GetFocus();
  if (focus && IsChild(window_, focus)) lastFocus_ = focus;
}

void Win32MainWindow::RestoreFocus() {
  if (!lastFocus_ || !IsWindow(lastFocus_)) lastFocus_ = Control(kListId);
  SetFocus(lastFocus_);
}

void Win32MainWindow::OnDestroy() {
  KillTimer(window_, kTimerId);
  State().latest.SetListener({});
  list_.reset();  // the model's notices stop before the list view goes
  window_ = nullptr;
}

}  // namespace idwatch::win32
