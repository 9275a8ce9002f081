#pragma once
// The plain message box and the fatal-error box. The front-end that owns the
// window installs how they are shown; until then (and in programs without a
// window) messages go to stderr.

#include "base/text.h"

namespace idwatch {

// A modal box captioned "信息：" with the text, one OK button and no icon.
// Returns when the user has dismissed it. User-interface thread.
void ShowMessage(const Text& text);

// Shows the error (a modal box once a front-end has installed one, stderr
// before that) and ends the process. Any thread.
[[noreturn]] void FatalError(const Text& text);

// The answer to a question asked with AskYesNoCancel.
enum class Answer { Yes, No, Cancel };

// A modal box captioned "信息：" with the text and the buttons 是, 否 and
// 取消, no icon. Returns the button the user pressed; a box closed any other
// way (Esc, its close box) answers Cancel. Without a presenter (a program
// without a window) nobody can answer: the text goes to stderr and the
// answer is Cancel, which changes nothing. User-interface thread.
Answer AskYesNoCancel(const Text& text);

using MessagePresenter = void (*)(const Text& text);
using QuestionPresenter = Answer (*)(const Text& text);
// Installs how ShowMessage and FatalError show their text; nullptr restores
// the stderr default. Call on the user-interface thread before any message.
void SetMessagePresenter(MessagePresenter presenter);
void SetFatalErrorPresenter(MessagePresenter presenter);
void SetQuestionPresenter(QuestionPresenter presenter);

}  // namespace idwatch
