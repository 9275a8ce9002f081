// Overlapping cycles, exports and the exit handler at the same time. Built
// and run under ThreadSanitizer by the native-tsan preset as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/handlers.h"
#include "base/codepage.h"
#include "base/text_array.h"
#include "collector/collect_cycle.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/fake_main_window.h"
#include "tests/support/temp_directory.h"
#include "tests/support/thread_list_page.h"

namespace idwatch {
namespace {

constexpr int kIds = 200;
constexpr int kPages = 8;

// Eight pages of 50 repliers each out of 200, every page overlapping the
// next, in shuffled order; together they name every replier.
std::vector<std::string> OverlappingPages() {
  std::mt19937 random(4);
  std::vector<std::string> pages;
  for (int p = 0; p < kPages; ++p) {
    std::vector<std::string> repliers;
    for (int i = 0; i < 50; ++i) repliers.push_back("user" + std::to_string((p * 25 + i) % kIds));
    std::shuffle(repliers.begin(), repliers.end(), random);
    pages.push_back(ThreadListPage(repliers, p % 2 ? ColonForm::Ascii : ColonForm::FullWidth));
  }
  return pages;
}

Fetch RotatingFetch(std::shared_ptr<const std::vector<std::string>> pages) {
  auto next = std::make_shared<std::atomic<unsigned>>(0);
  return [pages, next](const Text&) { return ByteSet((*pages)[(*next)++ % pages->size()]); };
}

// Column 1 of every row, top to bottom.
std::vector<std::string> Ids(const ReportList& list) { return CrlfLines(list.ColumnLines(1).Bytes()); }

void ExpectEveryIdOnceInOrder(const ReportList& list) {
  const std::vector<std::string> ids = Ids(list);
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(kIds));
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  for (int row = 0; row < kIds; ++row) {
    EXPECT_EQ(list.CellText(row, 0), Text(std::to_string(kIds - row)));
    EXPECT_EQ(TextLength(list.CellText(row, 2)), 19);  // "YYYY-MM-DD hh:mm:ss", when first seen
  }
}

TEST(Concurrency, OverlappingCyclesExportsAndExitAddEachIdOnce) {
  auto pages = std::make_shared<const std::vector<std::string>>(OverlappingPages());
  TempDirectory directory;
  FakeMainWindow window(RotatingFetch(pages));
  window.exportDirectory = directory.AsText();
  ReportList& list = window.ip超级列表();

  // A window's wake-up, on the workers' threads; this thread takes the
  // changes as a window would, between exports, and must see every insertion
  // once, at the top, adding up to the row count.
  std::atomic<int> wakeUps{0};
  list.SetChangeListener([&] {
    ++wakeUps;
    return true;
  });
  int shownRows = list.TakeChanges().rowCount;
  int takes = 1;
  bool changesAddUp = true;
  auto takeChanges = [&] {
    const ReportList::Changes taken = list.TakeChanges();
    ++takes;
    for (const ReportList::Change& change : taken.changes) {
      changesAddUp &= change.kind == ReportList::Change::Kind::RowInserted && change.row == 0;
    }
    changesAddUp &= !taken.startOver && taken.rowCount == shownRows + static_cast<int>(taken.changes.size());
    shownRows = taken.rowCount;
  };

  constexpr int kThreads = 12;
  constexpr int kCyclesEach = 6;
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  SharedState& state = window.State();
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int c = 0; c < kCyclesEach; ++c) CollectCycle(state, "abc");
    });
  }
  go = true;

  // Exports on this thread while the cycles run: each one is a consistent
  // snapshot, the oldest rows of the final list, each row once.
  // Exports in one second never write over each other: each takes the next
  // free name, which its title names.
  std::vector<std::vector<std::string>> exported;
  auto writtenFile = [&state, &directory] {
    const std::string title = TextToUtf8(state.latest.Get());
    const std::string written = " 个 ID：";
    const std::size_t at = title.find(written);
    if (at == std::string::npos) return std::filesystem::path();
    const std::string name = title.substr(at + written.size());
    return directory.Path() / std::filesystem::path(std::u8string(name.begin(), name.end()));
  };
  for (int e = 0; e < 20; ++e) {
    OnExportClicked(window);
    const std::filesystem::path file = writtenFile();
    if (!file.empty() && std::filesystem::exists(file)) exported.push_back(CrlfLines(ReadBytes(file)));
    if (e == 10) OnExit(window);
    takeChanges();
    std::this_thread::yield();
  }
  for (std::thread& worker : workers) worker.join();
  takeChanges();
  list.SetChangeListener({});
  EXPECT_TRUE(changesAddUp);
  EXPECT_EQ(shownRows, kIds);
  EXPECT_LE(wakeUps, takes);

  ExpectEveryIdOnceInOrder(list);
  const std::vector<std::string> finalIds = Ids(list);
  for (std::vector<std::string> lines : exported) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "");  // the closing line end
    lines.pop_back();
    ASSERT_LE(lines.size(), finalIds.size());
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), finalIds.end() - lines.size()));
  }
  OnExportClicked(window);
  std::vector<std::string> last = CrlfLines(ReadBytes(writtenFile()));
  last.pop_back();
  EXPECT_EQ(last, finalIds);

  // Nothing was stored after the exit handler, not even the last export.
  EXPECT_EQ(state.pageText.Copy(), Text());
}

TEST(Concurrency, DetachedWorkersFromTicksAddEachIdOnce) {
  auto pages = std::make_shared<const std::vector<std::string>>(OverlappingPages());
  MessageRecorder messages;
  FakeMainWindow window(RotatingFetch(pages));
  window.延时().SetText("1");
  window.贴吧().SetText("abc");
  OnCheckClicked(window);
  for (int tick = 0; tick < 40; ++tick) window.Tick();
  EXPECT_EQ(window.标签1().GetText(), Text("41"));
  ASSERT_TRUE(window.WaitForWorkers());
  ExpectEveryIdOnceInOrder(window.ip超级列表());
}

}  // namespace
}  // namespace idwatch
