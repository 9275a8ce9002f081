#include "base/message_box.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace idwatch {
namespace {

void WriteToStderr(const Text& text) {
  std::fwrite(text.CStr(), 1, text.Bytes().size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::atomic<MessagePresenter> messagePresenter{nullptr};
std::atomic<MessagePresenter> fatalPresenter{nullptr};
std::atomic<QuestionPresenter> questionPresenter{nullptr};
std::atomic<QuestionCloser> questionCloser{nullptr};

// The question this thread has open, and whether it was taken back.
thread_local bool questionOpen = false;
thread_local bool questionWithdrawn = false;

}  // namespace

void ShowMessage(const Text& text) {
  MessagePresenter presenter = messagePresenter.load();
  (presenter ? presenter : WriteToStderr)(text);
}

Answer AskYesNoCancel(const Text& text) {
  QuestionPresenter presenter = questionPresenter.load();
  if (!presenter) {
    WriteToStderr(text);
    return Answer::Cancel;
  }
  // A question asked while another is open (none of the program's) has the
  // withdrawal to itself; the outer one's comes back when it is answered.
  const bool outerOpen = std::exchange(questionOpen, true);
  const bool outerWithdrawn = std::exchange(questionWithdrawn, false);
  const Answer answer = presenter(text);
  const bool withdrawn = questionWithdrawn;
  questionOpen = outerOpen;
  questionWithdrawn = outerWithdrawn;
  return withdrawn ? Answer::Withdrawn : answer;
}

void WithdrawQuestion() {
  if (!questionOpen || questionWithdrawn) return;
  questionWithdrawn = true;
  if (QuestionCloser closer = questionCloser.load()) closer();
}

void FatalError(const Text& text) {
  MessagePresenter presenter = fatalPresenter.load();
  (presenter ? presenter : WriteToStderr)(text);
  // Workers may still be running: end at once, without static destructors.
  std::_Exit(EXIT_FAILURE);
}

void SetMessagePresenter(MessagePresenter presenter) { messagePresenter.store(presenter); }
void SetFatalErrorPresenter(MessagePresenter presenter) { fatalPresenter.store(presenter); }
void SetQuestionPresenter(QuestionPresenter presenter, QuestionCloser closer) {
  questionPresenter.store(presenter);
  questionCloser.store(closer);
}

}  // namespace idwatch
