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

// The answer to a question asked with AskYesNoCancel. Withdrawn: the
// program took the question back (WithdrawQuestion) before it was answered.
enum class Answer { Yes, No, Cancel, Withdrawn };

// A modal box captioned "信息：" with the text and the buttons 是, 否 and
// 取消, no icon. Returns the button the user pressed; a box closed any other
// way (Esc, its close box) answers Cancel. Without a presenter (a program
// without a window) nobody can answer: the text goes to stderr and the
// answer is Cancel, which changes nothing. User-interface thread.
// The box runs a message loop of its own, so handlers run while it is open;
// one that makes the question untrue takes it back with WithdrawQuestion.
Answer AskYesNoCancel(const Text& text);

// Takes back the question AskYesNoCancel has open on this thread, whose text
// no longer holds: its box closes where the presenter can close it, and
// AskYesNoCancel returns Withdrawn whatever the box answers. Does nothing
// while no question is open. User-interface thread.
void WithdrawQuestion();

using MessagePresenter = void (*)(const Text& text);
using QuestionPresenter = Answer (*)(const Text& text);
// Closes the box of the question the presenter has open, if any; its
// presenter then returns as it would for a box closed any other way.
using QuestionCloser = void (*)();
// Installs how ShowMessage and FatalError show their text; nullptr restores
// the stderr default. Call on the user-interface thread before any message.
void SetMessagePresenter(MessagePresenter presenter);
void SetFatalErrorPresenter(MessagePresenter presenter);
void SetQuestionPresenter(QuestionPresenter presenter, QuestionCloser closer = nullptr);

}  // namespace idwatch
