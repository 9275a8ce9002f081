#include "base/message_box.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

void ShowMessage(const Text& text) {
  MessagePresenter presenter = messagePresenter.load();
  (presenter ? presenter : WriteToStderr)(text);
}

Answer AskYesNoCancel(const Text& text) {
  if (QuestionPresenter presenter = questionPresenter.load()) return presenter(text);
  WriteToStderr(text);
  return Answer::Cancel;
}

void FatalError(const Text& text) {
  MessagePresenter presenter = fatalPresenter.load();
  (presenter ? presenter : WriteToStderr)(text);
  // Workers may still be running: end at once, without static destructors.
  std::_Exit(EXIT_FAILURE);
}

void SetMessagePresenter(MessagePresenter presenter) { messagePresenter.store(presenter); }
void SetFatalErrorPresenter(MessagePresenter presenter) { fatalPresenter.store(presenter); }
void SetQuestionPresenter(QuestionPresenter presenter) { questionPresenter.store(presenter); }

}  // namespace idwatch
