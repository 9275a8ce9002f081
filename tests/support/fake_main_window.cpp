#include "tests/support/fake_main_window.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <utility>

#include "app/handlers.h"
#include "app/window_texts.h"
#include "base/codepage.h"
#include "base/message_box.h"
#include "tests/support/temp_directory.h"

namespace idwatch {
namespace {

std::shared_ptr<SharedState> MakeState(Fetch fetch) {
  auto state = std::make_shared<SharedState>();
  state->fetch = std::move(fetch);
  return state;
}

}  // namespace

FakeMainWindow::FakeMainWindow(Fetch fetch)
    : MainWindow(MakeState(std::move(fetch))),
      exportDirectory(PathToText(std::filesystem::temp_directory_path() / "idwatch-no-such-directory")),
      documentsDirectory(PathToText(std::filesystem::temp_directory_path() / "idwatch-no-such-documents")),
      delay_(TextFromUtf8(window_text::kDelayHint)),
      forum_(TextFromUtf8(window_text::kForumHint)),
      check_(TextFromUtf8(window_text::kCheckIdle)),
      counter_(TextFromUtf8(window_text::kCounterStart)) {
  stateWatch_ = ShareState();
}

FakeMainWindow::~FakeMainWindow() { WaitForWorkers(); }

bool FakeMainWindow::Tick() {
  if (timer_.Period() <= 0) return false;
  OnTimerTick(*this);
  return true;
}

bool FakeMainWindow::WaitForWorkers(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The window holds one owner; every running worker holds one more.
  while (stateWatch_.use_count() > 1) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

namespace {

std::mutex recordedMutex;
std::vector<Text> recorded;
std::vector<Text> questions;
Answer answer = Answer::Cancel;
std::function<void()> meanwhile;

void Record(const Text& text) {
  std::lock_guard lock(recordedMutex);
  recorded.push_back(text);
}

Answer RecordQuestion(const Text& text) {
  std::function<void()> happening;
  Answer given;
  {
    std::lock_guard lock(recordedMutex);
    questions.push_back(text);
    happening = meanwhile;
    given = answer;
  }
  if (happening) happening();
  return given;
}

}  // namespace

MessageRecorder::MessageRecorder() {
  Clear();
  SetMessagePresenter(Record);
  SetQuestionPresenter(RecordQuestion);
}

MessageRecorder::~MessageRecorder() {
  SetMessagePresenter(nullptr);
  SetQuestionPresenter(nullptr);
}

std::vector<Text> MessageRecorder::Messages() const {
  std::lock_guard lock(recordedMutex);
  return recorded;
}

std::vector<Text> MessageRecorder::Questions() const {
  std::lock_guard lock(recordedMutex);
  return questions;
}

void MessageRecorder::AnswerQuestionsWith(Answer given, std::function<void()> happening) {
  std::lock_guard lock(recordedMutex);
  answer = given;
  meanwhile = std::move(happening);
}

void MessageRecorder::Clear() {
  std::lock_guard lock(recordedMutex);
  recorded.clear();
  questions.clear();
  answer = Answer::Cancel;
  meanwhile = nullptr;
}

}  // namespace idwatch
