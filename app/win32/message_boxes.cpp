#include "app/win32/message_boxes.h"

#include <windows.h>

#include <iterator>
#include <string_view>

#include "app/win32/wide_text.h"
#include "app/window_texts.h"
#include "base/message_box.h"

namespace idwatch::win32 {
namespace {

// User-interface thread. A box without an owner leaves no window active when
// it closes (the thread's windows are still disabled at that moment), so the
// window that was active gets the activation back, and with it its focus.
void ShowInformation(const Text& text) {
  HWND active = GetActiveWindow();
  MessageBoxW(nullptr, WideFromText(text).c_str(), WideFromUtf8(window_text::kBoxCaption).c_str(), MB_OK | MB_TASKMODAL);
  if (active && IsWindow(active) && IsWindowEnabled(active)) SetActiveWindow(active);
}

// While the question box is being made: gives its buttons the program's own
// captions, whatever language the system would label them in, and notes the
// box, so that the program can close it.
thread_local HHOOK questionHook = nullptr;
thread_local HWND questionBox = nullptr;

LRESULT CALLBACK CaptionQuestionButtons(int code, WPARAM wParam, LPARAM lParam) {
  const HHOOK hook = questionHook;
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t className[8] = {};
    GetClassNameW(box, className, static_cast<int>(std::size(className)));
    if (std::wstring_view(className) == L"#32770") {
      SetDlgItemTextW(box, IDYES, WideFromUtf8(window_text::kAnswerYes).c_str());
      SetDlgItemTextW(box, IDNO, WideFromUtf8(window_text::kAnswerNo).c_str());
      SetDlgItemTextW(box, IDCANCEL, WideFromUtf8(window_text::kAnswerCancel).c_str());
      questionBox = box;
      UnhookWindowsHookEx(hook);
      questionHook = nullptr;
    }
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

// User-interface thread; returns the focus as ShowInformation does.
Answer AskQuestion(const Text& text) {
  HWND active = GetActiveWindow();
  questionHook = SetWindowsHookExW(WH_CBT, CaptionQuestionButtons, nullptr, GetCurrentThreadId());
  const int pressed = MessageBoxW(nullptr, WideFromText(text).c_str(), WideFromUtf8(window_text::kBoxCaption).c_str(), MB_YESNOCANCEL | MB_TASKMODAL);
  questionBox = nullptr;
  if (questionHook) {
    UnhookWindowsHookEx(questionHook);
    questionHook = nullptr;
  }
  if (active && IsWindow(active) && IsWindowEnabled(active)) SetActiveWindow(active);
  if (pressed == IDYES) return Answer::Yes;
  if (pressed == IDNO) return Answer::No;
  return Answer::Cancel;
}

// Runs inside the question box's own loop (a handler called from there):
// ends the box as 取消 would. The loop sees the end once it has a message
// to take, which the null message gives it even when this runs for a
// message sent from another thread (the session's end).
void CloseQuestion() {
  HWND box = questionBox;
  if (!box || !IsWindow(box)) return;
  EndDialog(box, IDCANCEL);
  PostMessageW(box, WM_NULL, 0, 0);
}

// Any thread, possibly with memory exhausted: converts into a buffer of its
// own instead of allocating. A text too long for it is cut short.
void ShowFatalError(const Text& text) {
  static wchar_t message[1024];
  static volatile LONG showing = 0;
  // One box at a time; a second fatal error waits for the first, which ends
  // the process.
  if (InterlockedExchange(&showing, 1) != 0) {
    for (;;) Sleep(INFINITE);
  }
  const int bytes = static_cast<int>(text.Bytes().size());
  const int units = MultiByteToWideChar(936, 0, text.CStr(), bytes, message, static_cast<int>(std::size(message)) - 1);
  message[units > 0 ? units : 0] = L'\0';
  MessageBoxW(nullptr, message, L"错误", MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
}

}  // namespace

void InstallMessageBoxes() {
  SetMessagePresenter(ShowInformation);
  SetQuestionPresenter(AskQuestion, CloseQuestion);
  SetFatalErrorPresenter(ShowFatalError);
}

}  // namespace idwatch::win32
