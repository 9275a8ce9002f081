#include "app/handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/codepage.h"
#include "collector/forum_address.h"
#include "state/recovery_records.h"
#include "tests/support/failing_disk.h"
#include "tests/support/fake_main_window.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_directory.h"
#include "tests/support/thread_list_page.h"

namespace idwatch {
namespace {

Text U(std::string_view utf8) { return TextFromUtf8(utf8); }

// A forum service that serves one thread list for every address and notes
// the addresses fetched. Any thread.
class FakeForum {
 public:
  void Serve(const std::vector<std::string>& repliers) {
    std::lock_guard lock(mutex_);
    page_ = ThreadListPage(repliers, ColonForm::Ascii);
  }
  std::vector<Text> Addresses() const {
    std::lock_guard lock(mutex_);
    return addresses_;
  }
  Fetch AsFetch() {
    return [this](const Text& address) {
      std::lock_guard lock(mutex_);
      addresses_.push_back(address);
      return ByteSet(page_);
    };
  }

 private:
  mutable std::mutex mutex_;
  std::string page_;
  std::vector<Text> addresses_;
};

class HandlersTest : public ::testing::Test {
 protected:
  HandlersTest() { forum.Serve({"alice", "bob"}); }

  // Fills both boxes as a user would and presses 检测.
  void Start(const Text& delay, const Text& forumName = "abc") {
    window.延时().SetText(delay);
    window.贴吧().SetText(forumName);
    OnCheckClicked(window);
  }

  FakeForum forum;  // outlives the window and its workers
  MessageRecorder messages;
  FakeMainWindow window{forum.AsFetch()};
};

TEST_F(HandlersTest, StartIsRefusedWhileABoxIsEmptyOrHoldsItsHint) {
  const std::pair<Text, Text> inputs[] = {
      {U("延时：秒"), "abc"}, {"10", U("贴吧")}, {{}, "abc"}, {"10", {}},
      {U("延时：秒"), U("贴吧")}, {{}, {}},
  };
  for (const auto& [delay, forumName] : inputs) {
    SCOPED_TRACE(TextToUtf8(delay) + " / " + TextToUtf8(forumName));
    messages.Clear();
    Start(delay, forumName);
    EXPECT_EQ(messages.Messages(), std::vector<Text>{U("请先填写延时或贴吧名")});
    EXPECT_EQ(window.检测().GetText(), U("检测"));
    EXPECT_EQ(window.标签1().GetText(), Text("0"));
    EXPECT_EQ(window.时钟1().Period(), 0);
  }
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_TRUE(forum.Addresses().empty());
  EXPECT_EQ(window.ip超级列表().RowCount(), 0);
}

TEST_F(HandlersTest, StartCountsRunsOneCycleAndSetsThePeriodFromTheDelay) {
  struct Case {
    Text delay;
    int period;
  };
  const Case cases[] = {
      {"10", 10000},
      {"5", 5000},
      {"2.5", 2000},
      {U("１０"), 10000},           // full-width digits
      {"abc", 0},                   // not a number: one cycle, no ticks
      {"-3", 0},
      {"2147483", 2147483000},
      {"2147484", INT_MAX},         // beyond the timer's range: the longest period
      {"99999999", INT_MAX},
      {"-2147484", 0},              // hugely negative: stopped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.delay));
    FakeForum oneForum;
    oneForum.Serve({"alice", "bob"});
    MessageRecorder quiet;
    {
      FakeMainWindow fresh(oneForum.AsFetch());
      fresh.延时().SetText(c.delay);
      fresh.贴吧().SetText("abc");
      OnCheckClicked(fresh);
      EXPECT_EQ(fresh.标签1().GetText(), Text("1"));
      EXPECT_EQ(fresh.检测().GetText(), U("停止"));
      EXPECT_EQ(fresh.时钟1().Period(), c.period);
      ASSERT_TRUE(fresh.WaitForWorkers());
      EXPECT_EQ(oneForum.Addresses(), std::vector<Text>{ForumAddress("abc")});
      EXPECT_EQ(fresh.ip超级列表().RowCount(), 2);
      EXPECT_EQ(fresh.Tick(), c.period > 0);
    }
    EXPECT_TRUE(quiet.Messages().empty());
  }
}

TEST_F(HandlersTest, TicksCountAndStartCyclesUntilStopped) {
  Start("10");
  EXPECT_EQ(window.标签1().GetText(), Text("1"));
  EXPECT_TRUE(window.Tick());
  EXPECT_TRUE(window.Tick());
  EXPECT_EQ(window.标签1().GetText(), Text("3"));
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(forum.Addresses().size(), 3u);

  OnCheckClicked(window);  // stop
  EXPECT_EQ(window.检测().GetText(), U("检测"));
  EXPECT_EQ(window.时钟1().Period(), 0);
  EXPECT_EQ(window.标签1().GetText(), Text("3"));
  EXPECT_FALSE(window.Tick());

  OnCheckClicked(window);  // start again: the count goes on
  EXPECT_EQ(window.标签1().GetText(), Text("4"));
  EXPECT_EQ(window.时钟1().Period(), 10000);
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(forum.Addresses().size(), 4u);
  EXPECT_EQ(window.ip超级列表().RowCount(), 2);
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(HandlersTest, EachCycleFetchesTheForumNamedWhenItStarts) {
  Start("10", "abc");
  ASSERT_TRUE(window.WaitForWorkers());
  window.贴吧().SetText(U("李 四"));
  forum.Serve({"carol"});
  window.Tick();
  ASSERT_TRUE(window.WaitForWorkers());
  window.贴吧().SetText({});
  window.Tick();
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(forum.Addresses(),
            (std::vector<Text>{ForumAddress("abc"), ForumAddress(U("李 四")), ForumAddress({})}));
  // Rows of the first forum stay.
  EXPECT_EQ(window.ip超级列表().ColumnLines(1), Text("carol\r\nbob\r\nalice\r\n"));
}

TEST_F(HandlersTest, CounterReadsItsLeadingNumber) {
  const std::pair<Text, Text> cases[] = {
      {"0", "1"},
      {"7", "8"},
      {U("状态：导出完毕。。"), "1"},
      {U("状态：无数据"), "1"},
      {"1.9", "2"},
      {"-5", "-4"},
      {"2147483647", "2147483648"},
      {"2147483648", "-2147483647"},  // reads as -2147483648 (32-bit wrap)
  };
  window.时钟1().SetPeriod(1000);
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(TextToUtf8(before));
    window.标签1().SetText(before);
    EXPECT_TRUE(window.Tick());
    EXPECT_EQ(window.标签1().GetText(), after);
  }
}

TEST(TimerControl, WritesFollowThePeriodRules) {
  struct Write {
    int period;
    int expectedPeriod;
    int expectedRestarts;
  };
  const Write writes[] = {
      {5000, 5000, 1}, {5000, 5000, 1},  // the same period: the rhythm is kept
      {0, 0, 2},       {-1, 0, 2},       // negative counts as 0
      {3000, 3000, 3}, {-5, 0, 4},       {INT_MIN, 0, 4},
      {INT_MAX, INT_MAX, 5},
  };
  FakeMainWindow window;
  for (const Write& w : writes) {
    SCOPED_TRACE(w.period);
    window.时钟1().SetPeriod(w.period);
    EXPECT_EQ(window.时钟1().Period(), w.expectedPeriod);
    EXPECT_EQ(window.时钟1().Restarts(), w.expectedRestarts);
  }
}

TEST_F(HandlersTest, EnteringABoxClearsOnlyItsHint) {
  struct Case {
    void (*handler)(MainWindow&);
    FakeTextControl& (FakeMainWindow::*box)();
    Text before;
    Text after;
  };
  const Case cases[] = {
      {OnDelayGotFocus, &FakeMainWindow::延时, U("延时：秒"), {}},
      {OnDelayGotFocus, &FakeMainWindow::延时, "10", "10"},
      {OnDelayGotFocus, &FakeMainWindow::延时, U("贴吧"), U("贴吧")},
      {OnForumGotFocus, &FakeMainWindow::贴吧, U("贴吧"), {}},
      {OnForumGotFocus, &FakeMainWindow::贴吧, "abc", "abc"},
      {OnForumGotFocus, &FakeMainWindow::贴吧, U("延时：秒"), U("延时：秒")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.before));
    (window.*c.box)().SetText(c.before);
    c.handler(window);
    EXPECT_EQ((window.*c.box)().GetText(), c.after);
  }
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(HandlersTest, LeavingTheDelayWarnsBelowFiveSeconds) {
  const std::pair<Text, bool> cases[] = {
      {{}, true},   {U("延时：秒"), true}, {"4", true},  {"2.5", true}, {"abc", true},
      {"-3", true}, {"5", false},          {"10", false}, {U("１０"), false},
  };
  for (const auto& [delay, warns] : cases) {
    SCOPED_TRACE(TextToUtf8(delay));
    messages.Clear();
    window.延时().SetText(delay);
    OnDelayLostFocus(window);
    const std::vector<Text> expected{U("延时时间小于5秒可能会导致列表重复！")};
    EXPECT_EQ(messages.Messages(), warns ? expected : std::vector<Text>());
    EXPECT_EQ(window.延时().GetText(), delay);
  }
  // A start with a short delay is accepted all the same.
  Start("2");
  EXPECT_EQ(window.检测().GetText(), U("停止"));
}

class ExportTest : public HandlersTest {
 protected:
  ExportTest() { window.exportDirectory = directory.AsText(); }

  // Every file the export directory holds.
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory.Path())) {
      files.push_back(entry.path());
    }
    return files;
  }

  TempDirectory directory;
};

TEST_F(ExportTest, WritesColumnOneTopToBottomWhenTheListHoldsAnyRow) {
  struct Case {
    std::vector<Text> idsAddedInOrder;
    Text status;
    std::string file;  // empty: no file
    Text pageText;     // the export's text, left behind as the page text
  };
  const Text zhang = U("张三");
  const Case cases[] = {
      {{}, U("状态：无数据"), "", {}},
      // However short: one row of two bytes, or of one character.
      {{"ab"}, U("状态：导出完毕。。"), "ab\r\n\r\n", "ab\r\n"},
      {{"a"}, U("状态：导出完毕。。"), "a\r\n\r\n", "a\r\n"},
      {{U("张")}, U("状态：导出完毕。。"), std::string(U("张").Bytes()) + "\r\n\r\n", U("张") + Text("\r\n")},
      {{"abc"}, U("状态：导出完毕。。"), "abc\r\n\r\n", "abc\r\n"},
      {{"fgh", "de", "abc"}, U("状态：导出完毕。。"), "abc\r\nde\r\nfgh\r\n\r\n", "abc\r\nde\r\nfgh\r\n"},
      {{zhang}, U("状态：导出完毕。。"), std::string(zhang.Bytes()) + "\r\n\r\n", zhang + Text("\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDirectory place;
    FakeMainWindow fresh;
    fresh.exportDirectory = place.AsText();
    for (const Text& id : c.idsAddedInOrder) fresh.ip超级列表().InsertIdIfNew(id);
    fresh.State().pageText.Store("an old page");
    OnExportClicked(fresh);
    EXPECT_EQ(fresh.标签1().GetText(), c.status);
    const auto name = place.Path() / std::filesystem::path(u8"导出活跃ID2014年11月1日12时5分24秒.txt");
    const auto files = std::distance(std::filesystem::directory_iterator(place.Path()),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(files, c.file.empty() ? 0 : 1);
    if (!c.file.empty()) {
      EXPECT_EQ(ReadBytes(name), c.file);
    }
    EXPECT_EQ(fresh.State().pageText.Copy(), c.pageText);
  }
}

TEST_F(ExportTest, EmptyIdsStillMakeLines) {
  for (int i = 0; i < 3; ++i) window.ip超级列表().InsertRow();
  OnExportClicked(window);
  EXPECT_EQ(window.标签1().GetText(), U("状态：导出完毕。。"));
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(ReadBytes(Files()[0]), "\r\n\r\n\r\n\r\n");
  EXPECT_EQ(window.State().pageText.Copy(), Text("\r\n\r\n\r\n"));
}

TEST_F(ExportTest, NamesTheFileAfterTheDateAndTime) {
  struct Case {
    DateTime time;
    const char8_t* name;
  };
  const Case cases[] = {
      {{2014, 11, 1, 12, 5, 24}, u8"导出活跃ID2014年11月1日12时5分24秒.txt"},
      {{2014, 11, 1, 12, 0, 0}, u8"导出活跃ID2014年11月1日12时.txt"},
  };
  window.ip超级列表().InsertIdIfNew("abc");
  for (const Case& c : cases) {
    window.exportTime = c.time;
    OnExportClicked(window);
    EXPECT_EQ(ReadBytes(directory.Path() / std::filesystem::path(c.name)), "abc\r\n\r\n");
  }
  EXPECT_EQ(Files().size(), 2u);
}

// The export never empties or writes over anything already there: another
// window's export of the same second, this window's own, a directory, a
// link. It takes the next free name and the title names that file.
TEST_F(ExportTest, ATakenNameIsNeverWrittenOverTheNextFreeOneIsTaken) {
  const std::u8string stem = u8"导出活跃ID2014年11月1日12时5分24秒";
  const auto path = [&](const std::u8string& suffix) { return directory.Path() / std::filesystem::path(stem + suffix); };
  struct Case {
    const char* name;
    std::function<void()> take;  // what is there before the export
    std::u8string written;       // the suffix of the name the export takes
  };
  const Case cases[] = {
      {"nothing", [] {}, u8".txt"},
      {"another window's file", [&] { std::ofstream(path(u8".txt")) << "theirs"; }, u8"(2).txt"},
      {"two files", [&] { std::ofstream(path(u8".txt")) << "a"; std::ofstream(path(u8"(2).txt")) << "b"; }, u8"(3).txt"},
      {"a directory", [&] { std::filesystem::create_directory(path(u8".txt")); }, u8"(2).txt"},
      {"a gap", [&] { std::ofstream(path(u8".txt")) << "a"; std::ofstream(path(u8"(3).txt")) << "c"; }, u8"(2).txt"},
#ifndef _WIN32
      {"a link to nowhere", [&] { std::filesystem::create_symlink(directory.Path() / "nowhere", path(u8".txt")); },
       u8"(2).txt"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : Files()) std::filesystem::remove_all(entry);
    c.take();
    const auto contents = [](const std::filesystem::path& entry) {
      return std::filesystem::is_directory(entry) ? std::string("a directory") : ReadBytes(entry);
    };
    std::map<std::filesystem::path, std::string> before;
    for (const auto& entry : Files()) before[entry] = contents(entry);
    FakeMainWindow fresh;
    fresh.exportDirectory = directory.AsText();
    fresh.ip超级列表().InsertIdIfNew("abc");
    OnExportClicked(fresh);
    EXPECT_EQ(fresh.State().latest.Get(),
              U("12:05:24 已导出 1 个 ID：") + PathToText(std::filesystem::path(stem + c.written)));
    EXPECT_EQ(ReadBytes(path(c.written)), "abc\r\n\r\n");
    for (const auto& [file, bytes] : before) EXPECT_EQ(contents(file), bytes) << file;
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "nowhere"));
  }

  // This window's own file of this very second: a second export, even one
  // with fewer rows, adds a file and leaves the first whole.
  for (const auto& entry : Files()) std::filesystem::remove_all(entry);
  window.ip超级列表().InsertIdIfNew("abcdef");
  OnExportClicked(window);
  window.ip超级列表().InsertIdIfNew("xyz");
  OnExportClicked(window);
  EXPECT_EQ(ReadBytes(path(u8".txt")), "abcdef\r\n\r\n");
  EXPECT_EQ(ReadBytes(path(u8"(2).txt")), "xyz\r\nabcdef\r\n\r\n");
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(ExportTest, AFileThatCannotBeMadeIsReportedAsAFailure) {
  window.ip超级列表().InsertIdIfNew("abc");
  // A directory that does not exist.
  window.exportDirectory = directory.AsText() + Text("\\missing");
  OnExportClicked(window);
  EXPECT_EQ(window.标签1().GetText(), U("状态：导出失败。。"));
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(messages.Messages().empty());
}

// Every entry of a directory.
std::vector<std::filesystem::path> Entries(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) entries.push_back(entry.path());
  return entries;
}

// An installed program's directory takes no file. The fixtures fail for root
// too (the tests may run as root, who writes anywhere that permissions
// guard): a directory that does not exist, a file where the directory
// should be.
TEST_F(ExportTest, WhereTheProgramsDirectoryTakesNoFileTheExportGoesToTheDocumentsFolder) {
  const auto name = std::filesystem::path(u8"导出活跃ID2014年11月1日12时5分24秒.txt");
  const std::string bytes = "fgh\r\nde\r\nabc\r\n\r\n";
  struct Case {
    const char* name;
    std::function<Text(const TempDirectory&)> programDirectory;
  };
  const Case cases[] = {
      {"missing", [](const TempDirectory& d) { return d.AsText() + Text("\\missing"); }},
      {"a file",
       [](const TempDirectory& d) {
         std::ofstream(d.Path() / "idwatch") << "a program";
         return d.AsText() + Text("\\idwatch");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory program;
    TempDirectory home;
    const std::filesystem::path documents = home.Path() / std::filesystem::path(u8"文档");
    std::filesystem::create_directory(documents);
    FakeMainWindow fresh;
    fresh.exportDirectory = c.programDirectory(program);
    fresh.documentsDirectory = PathToText(documents);
    for (const char* id : {"abc", "de", "fgh"}) fresh.ip超级列表().InsertIdIfNew(id);
    const auto before = Entries(program.Path());

    OnExportClicked(fresh);
    EXPECT_EQ(fresh.标签1().GetText(), U("状态：导出完毕。。"));
    EXPECT_EQ(Entries(program.Path()), before);
    ASSERT_EQ(Entries(documents), std::vector<std::filesystem::path>{documents / name});
    EXPECT_EQ(ReadBytes(documents / name), bytes);
    EXPECT_EQ(fresh.State().latest.Get(), U("12:05:24 已导出 3 个 ID：") + PathToText(documents / name));
    EXPECT_EQ(fresh.UnexportedRows(), 0);

    // Closing after one more row exports it there too, and closes.
    std::filesystem::remove(documents / name);
    fresh.ip超级列表().InsertIdIfNew("ijk");
    messages.AnswerQuestionsWith(Answer::Yes);
    EXPECT_TRUE(OnCloseRequested(fresh));
    EXPECT_EQ(ReadBytes(documents / name), "ijk\r\n" + bytes);
    EXPECT_TRUE(messages.Messages().empty());
  }
}

// Next to a program in a directory it may write, the export stays there and
// the title names the file alone, as always; the documents folder is not
// looked at.
TEST_F(ExportTest, AWritableProgramDirectoryKeepsTheExport) {
  TempDirectory home;
  window.documentsDirectory = home.AsText();
  window.ip超级列表().InsertIdIfNew("abc");
  OnExportClicked(window);
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(ReadBytes(Files()[0]), "abc\r\n\r\n");
  EXPECT_TRUE(Entries(home.Path()).empty());
  EXPECT_EQ(window.State().latest.Get(), U("12:05:24 已导出 1 个 ID：导出活跃ID2014年11月1日12时5分24秒.txt"));
}

// When neither place takes the file the export fails as it always did: the
// status, the title naming the file, the rows still unexported.
TEST_F(ExportTest, WhenTheDocumentsFolderFailsTooTheExportFails) {
  window.ip超级列表().InsertIdIfNew("abc");
  window.exportDirectory = directory.AsText() + Text("\\missing");
  for (const Text& documents : {directory.AsText() + Text("\\no-documents"), Text()}) {
    SCOPED_TRACE(documents.CStr());
    window.documentsDirectory = documents;
    OnExportClicked(window);
    EXPECT_EQ(window.标签1().GetText(), U("状态：导出失败。。"));
    EXPECT_EQ(window.State().latest.Get(), U("12:05:24 导出失败：无法写入 导出活跃ID2014年11月1日12时5分24秒.txt"));
    EXPECT_EQ(window.UnexportedRows(), 1);
    EXPECT_TRUE(Files().empty());
  }
}

#ifndef _WIN32
// An export that cannot be written in full (the disk filled up) is a
// failure, and leaves nothing behind: no cut file, no passing file, and no
// second attempt in the documents folder. Once the disk has room, the next
// export takes the name the failed one would have had.
TEST_F(ExportTest, AFailedExportLeavesNoFile) {
  TempDirectory home;
  window.documentsDirectory = home.AsText();
  for (int row = 0; row < 3000; ++row) window.ip超级列表().InsertIdIfNew(Text("row-" + std::to_string(row)));
  const auto name = std::filesystem::path(u8"导出活跃ID2014年11月1日12时5分24秒.txt");
  struct Case {
    const char* name;
    bool programDirectoryTakesFiles;
    std::filesystem::path where;  // where the export would have gone
  };
  const Case cases[] = {
      {"next to the program", true, directory.Path()},
      {"in the documents folder", false, home.Path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.exportDirectory = c.programDirectoryTakesFiles ? directory.AsText() : directory.AsText() + Text("\\missing");
    const int unexported = window.UnexportedRows();
    ASSERT_GT(unexported, 0);
    {
      FileSizeLimit full(9000);  // about a third of the file
      OnExportClicked(window);
    }
    EXPECT_EQ(window.标签1().GetText(), U("状态：导出失败。。"));
    const Text folder = c.programDirectoryTakesFiles ? Text() : PathToText(home.Path() / "");
    EXPECT_EQ(window.State().latest.Get(), U("12:05:24 导出失败：无法写入 ") + folder + PathToText(name));
    EXPECT_TRUE(Entries(directory.Path()).empty());
    EXPECT_TRUE(Entries(home.Path()).empty());
    EXPECT_EQ(window.UnexportedRows(), unexported);

    OnExportClicked(window);
    EXPECT_EQ(window.标签1().GetText(), U("状态：导出完毕。。"));
    EXPECT_EQ(Entries(c.where), std::vector<std::filesystem::path>{c.where / name});
    EXPECT_EQ(ReadBytes(c.where / name), std::string(window.ip超级列表().ColumnLines(1).Bytes()) + "\r\n");
    EXPECT_EQ(window.UnexportedRows(), 0);
    std::filesystem::remove(c.where / name);
    window.ip超级列表().InsertIdIfNew("one more");
  }
}
#endif

// Under a long documents path the title keeps the file's name whole and
// gives up the path's start.
TEST_F(ExportTest, ALongDocumentsPathKeepsTheFileNameWholeInTheTitle) {
  TempDirectory home;
  std::filesystem::path documents = home.Path();
  for (int level = 0; level < 8; ++level) documents /= std::filesystem::path(u8"很长的文件夹名字很长的文件夹名字");
  std::filesystem::create_directories(documents);
  window.documentsDirectory = PathToText(documents);
  window.exportDirectory = directory.AsText() + Text("\\missing");
  window.ip超级列表().InsertIdIfNew("abc");
  OnExportClicked(window);
  const std::string title(window.State().latest.Get().Bytes());
  const std::string name(U("导出活跃ID2014年11月1日12时5分24秒.txt").Bytes());
  const std::string start(U("12:05:24 已导出 1 个 ID：…").Bytes());
  EXPECT_EQ(title.substr(0, start.size()), start);
  ASSERT_GE(title.size(), name.size());
  EXPECT_EQ(title.substr(title.size() - name.size()), name);
  EXPECT_LE(title.size(), static_cast<std::size_t>(LatestEvent::kMaxBytes));
  EXPECT_GT(title.size(), static_cast<std::size_t>(LatestEvent::kMaxBytes) - 2);
  EXPECT_EQ(ReadBytes(documents / std::filesystem::path(u8"导出活跃ID2014年11月1日12时5分24秒.txt")), "abc\r\n\r\n");
}

TEST_F(ExportTest, TheNextCountAfterAnExportIsOne) {
  Start("10");
  ASSERT_TRUE(window.WaitForWorkers());
  window.Tick();
  EXPECT_EQ(window.标签1().GetText(), Text("2"));
  OnExportClicked(window);
  EXPECT_EQ(window.标签1().GetText(), U("状态：导出完毕。。"));
  window.Tick();
  EXPECT_EQ(window.标签1().GetText(), Text("1"));
  ASSERT_TRUE(window.WaitForWorkers());
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(ReadBytes(Files()[0]), "bob\r\nalice\r\n\r\n");
}

TEST_F(ExportTest, TheTitleShowsTheLatestCycleOrExport) {
  window.State().clock = [] { return DateTime{2026, 12, 12, 13, 5, 24}; };
  EXPECT_EQ(window.State().latest.Get(), Text());
  Start("10");
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(window.State().latest.Get(), U("13:05:24 新增 2 个 ID（本页 2 个）"));

  OnExportClicked(window);
  EXPECT_EQ(window.State().latest.Get(), U("12:05:24 已导出 2 个 ID：导出活跃ID2014年11月1日12时5分24秒.txt"));
  EXPECT_EQ(window.标签1().GetText(), U("状态：导出完毕。。"));  // the status stays as it was

  window.exportDirectory = directory.AsText() + Text("\\missing");
  OnExportClicked(window);
  EXPECT_EQ(window.State().latest.Get(), U("12:05:24 导出失败：无法写入 导出活跃ID2014年11月1日12时5分24秒.txt"));

  window.Tick();  // a cycle that ends after the export wins
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(window.State().latest.Get(), U("13:05:24 新增 0 个 ID（本页 2 个）"));

  FakeMainWindow empty;
  OnExportClicked(empty);
  EXPECT_EQ(empty.State().latest.Get(), U("12:05:24 导出失败：列表中没有 ID"));
}

TEST_F(ExportTest, OnlyAWrittenFileCountsTheRowsAsExported) {
  ReportList& list = window.ip超级列表();
  EXPECT_EQ(window.UnexportedRows(), 0);
  for (const char* id : {"abc", "de", "fgh"}) list.InsertIdIfNew(id);
  EXPECT_EQ(window.UnexportedRows(), 3);
  OnExportClicked(window);
  EXPECT_EQ(window.UnexportedRows(), 0);

  list.InsertIdIfNew("ijk");
  list.InsertIdIfNew("lmn");
  EXPECT_EQ(window.UnexportedRows(), 2);
  const Text writable = window.exportDirectory;
  window.exportDirectory = writable + Text("\\missing");
  OnExportClicked(window);
  EXPECT_EQ(window.标签1().GetText(), U("状态：导出失败。。"));
  EXPECT_EQ(window.UnexportedRows(), 2);
  window.exportDirectory = writable;
  window.exportTime = {2014, 11, 1, 12, 5, 25};
  OnExportClicked(window);
  EXPECT_EQ(window.UnexportedRows(), 0);

  // A single short row is exported like any other, and counts as exported.
  FakeMainWindow small;
  small.exportDirectory = writable;
  small.exportTime = {2014, 11, 1, 12, 5, 26};
  small.ip超级列表().InsertIdIfNew(U("张"));
  EXPECT_EQ(small.UnexportedRows(), 1);
  OnExportClicked(small);
  EXPECT_EQ(small.标签1().GetText(), U("状态：导出完毕。。"));
  EXPECT_EQ(small.UnexportedRows(), 0);
  EXPECT_TRUE(OnSessionEnding(small));
}

TEST_F(ExportTest, ClosingWithUnexportedRowsAsksAndFollowsTheAnswer) {
  const Text question = U("列表中有 2 个 ID 尚未导出，退出前导出吗？");
  const auto file = directory.Path() / std::filesystem::path(u8"导出活跃ID2014年11月1日12时5分24秒.txt");
  struct Case {
    const char* name;
    Answer answer;
    bool writable;
    bool closes;
    std::string file;  // empty: none
    Text status;       // 标签1 afterwards
    int unexported;
  };
  const Case cases[] = {
      {"取消 changes nothing", Answer::Cancel, true, false, "", "1", 2},
      {"否 closes, writes nothing", Answer::No, true, true, "", "1", 2},
      {"是 exports, then closes", Answer::Yes, true, true, "bob\r\nalice\r\n\r\n", U("状态：导出完毕。。"), 0},
      {"是 with a failed export stays open", Answer::Yes, false, false, "", U("状态：导出失败。。"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file);
    MessageRecorder& recorder = messages;
    recorder.Clear();
    recorder.AnswerQuestionsWith(c.answer);
    FakeMainWindow fresh{forum.AsFetch()};
    fresh.exportDirectory = c.writable ? directory.AsText() : directory.AsText() + Text("\\missing");
    fresh.延时().SetText("10");
    fresh.贴吧().SetText("abc");
    OnCheckClicked(fresh);
    ASSERT_TRUE(fresh.WaitForWorkers());

    EXPECT_EQ(OnCloseRequested(fresh), c.closes);
    EXPECT_EQ(recorder.Questions(), std::vector<Text>{question});
    EXPECT_EQ(std::filesystem::exists(file), !c.file.empty());
    if (!c.file.empty()) {
      EXPECT_EQ(ReadBytes(file), c.file);
    }
    EXPECT_EQ(fresh.标签1().GetText(), c.status);
    EXPECT_EQ(fresh.UnexportedRows(), c.unexported);
    if (c.answer == Answer::Yes && !c.writable) {
      EXPECT_EQ(recorder.Messages(), std::vector<Text>{U("导出失败，无法写入文件：导出活跃ID2014年11月1日12时5分24秒.txt")});
    } else {
      EXPECT_TRUE(recorder.Messages().empty());
    }
    // The run goes on, whatever the answer.
    EXPECT_EQ(fresh.时钟1().Period(), 10000);
    EXPECT_EQ(fresh.检测().GetText(), U("停止"));
  }
}

TEST_F(ExportTest, ClosingWithNothingUnexportedAsksNothing) {
  EXPECT_TRUE(OnCloseRequested(window));  // an empty list
  window.ip超级列表().InsertIdIfNew("abc");
  OnExportClicked(window);
  EXPECT_TRUE(OnCloseRequested(window));  // everything exported
  EXPECT_TRUE(messages.Questions().empty());
  EXPECT_TRUE(OnSessionEnding(window));
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(ExportTest, RowsAddedWhileTheQuestionIsOpenAreExportedToo) {
  window.ip超级列表().InsertIdIfNew("abc");
  messages.AnswerQuestionsWith(Answer::Yes, [&] { window.ip超级列表().InsertIdIfNew("late"); });
  EXPECT_TRUE(OnCloseRequested(window));
  EXPECT_EQ(messages.Questions(), std::vector<Text>{U("列表中有 1 个 ID 尚未导出，退出前导出吗？")});
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(ReadBytes(Files()[0]), "late\r\nabc\r\n\r\n");
}

// A log-off that starts while the close question is open (its box's loop
// runs the session's handlers) and is then called off: the question never
// outlives what it asks about, and 是 writes nothing twice.
TEST_F(ExportTest, ASessionsEndWhileTheCloseQuestionIsOpenLeavesNoUntrueQuestion) {
  const Text askTwo = U("列表中有 2 个 ID 尚未导出，退出前导出吗？");
  const Text askOne = U("列表中有 1 个 ID 尚未导出，退出前导出吗？");
  const std::filesystem::path first = u8"导出活跃ID2014年11月1日12时5分24秒.txt";
  const std::filesystem::path second = u8"导出活跃ID2014年11月1日12时5分24秒(2).txt";
  struct Case {
    const char* name;
    bool sessionExportWorks;
    bool rowAfterwards;  // a worker adds a row once the session's export is done
    Answer answer;       // to every question the user gets to answer
    std::vector<Text> questions;
    bool closes;
    std::map<std::filesystem::path, std::string> files;
  };
  const Case cases[] = {
      {"written: the question is taken back and the window just closes", true, false, Answer::Yes, {askTwo}, true,
       {{first, "de\r\nabc\r\n\r\n"}}},
      {"written, then a row: asked anew about that row", true, true, Answer::Cancel, {askTwo, askOne}, false,
       {{first, "de\r\nabc\r\n\r\n"}}},
      {"written, then a row, 是: the new export holds the list", true, true, Answer::Yes, {askTwo, askOne}, true,
       {{first, "de\r\nabc\r\n\r\n"}, {second, "late\r\nde\r\nabc\r\n\r\n"}}},
      {"not written: the question stays as it was and 是 exports once", false, false, Answer::Yes, {askTwo}, true,
       {{first, "de\r\nabc\r\n\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory place;
    messages.Clear();
    FakeMainWindow fresh{forum.AsFetch()};
    fresh.exportDirectory = place.AsText();
    OnStart(fresh);
    const FilePath recovery = fresh.State().recovery.Path();
    fresh.ip超级列表().InsertIdIfNew("abc");
    fresh.ip超级列表().InsertIdIfNew("de");
    bool sessionEnded = false;
    messages.AnswerQuestionsWith(c.answer, [&] {
      if (std::exchange(sessionEnded, true)) return;
      if (!c.sessionExportWorks) fresh.exportDirectory = place.AsText() + Text("\\missing");
      EXPECT_EQ(OnSessionEnding(fresh), c.sessionExportWorks);
      // The log-off is called off; the user is still there.
      fresh.exportDirectory = place.AsText();
      if (c.rowAfterwards) fresh.ip超级列表().InsertIdIfNew("late");
    });

    EXPECT_EQ(OnCloseRequested(fresh), c.closes);
    EXPECT_EQ(messages.Questions(), c.questions);
    std::map<std::filesystem::path, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(place.Path())) {
      if (entry.path() != recovery) files[entry.path().filename()] = ReadBytes(entry.path());
    }
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(std::filesystem::exists(recovery), !c.closes);
    EXPECT_EQ(fresh.CloseQuestionRows(), 0);
    OnExit(fresh);
  }
}

TEST_F(ExportTest, TheSessionsEndExportsWithoutAsking) {
  window.ip超级列表().InsertIdIfNew("abc");
  window.ip超级列表().InsertIdIfNew("de");
  const Text writable = window.exportDirectory;
  window.exportDirectory = writable + Text("\\missing");
  EXPECT_FALSE(OnSessionEnding(window));
  EXPECT_EQ(window.UnexportedRows(), 2);
  window.exportDirectory = writable;
  EXPECT_TRUE(OnSessionEnding(window));
  EXPECT_EQ(window.UnexportedRows(), 0);
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(ReadBytes(Files()[0]), "de\r\nabc\r\n\r\n");
  // Neither a question nor a message: nobody may be there to answer.
  EXPECT_TRUE(messages.Questions().empty());
  EXPECT_TRUE(messages.Messages().empty());
}

// What each ending leaves of the recovery file, and what the next start
// takes back from it.
TEST_F(ExportTest, EachEndingDeletesTheRecoveryFileOrLeavesItForTheNextStart) {
  enum class Ending { kClose, kSessionEnd };
  struct Case {
    const char* name;
    Ending ending;
    Answer answer;
    bool exportWorks;
    bool kept;
    Text titleAfterRestart;
  };
  const Text restoredTwo = U("12:05:24 已恢复上次未导出的 2 个 ID");
  const Case cases[] = {
      {"close, 是", Ending::kClose, Answer::Yes, true, false, {}},
      {"close, 是, the export fails", Ending::kClose, Answer::Yes, false, true, restoredTwo},
      {"close, 否", Ending::kClose, Answer::No, true, false, {}},
      {"close, 取消", Ending::kClose, Answer::Cancel, true, true, restoredTwo},
      {"the session ends", Ending::kSessionEnd, Answer::Cancel, true, false, {}},
      {"the session ends, the export fails", Ending::kSessionEnd, Answer::Cancel, false, true, restoredTwo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory place;
    messages.Clear();
    messages.AnswerQuestionsWith(c.answer);
    FilePath file;
    {
      FakeMainWindow fresh{forum.AsFetch()};
      fresh.exportDirectory = place.AsText();
      OnStart(fresh);
      file = fresh.State().recovery.Path();
      ASSERT_TRUE(std::filesystem::exists(file));
      EXPECT_EQ(file.parent_path(), place.Path());
      EXPECT_EQ(fresh.State().latest.Get(), Text());  // nothing to restore: nothing to say
      fresh.延时().SetText("10");
      fresh.贴吧().SetText("abc");
      OnCheckClicked(fresh);
      ASSERT_TRUE(fresh.WaitForWorkers());
      OnCheckClicked(fresh);
      // Neither the program's folder nor the documents folder takes the export.
      if (!c.exportWorks) fresh.exportDirectory = place.AsText() + Text("\\missing");
      if (c.ending == Ending::kClose) {
        OnCloseRequested(fresh);
      } else {
        EXPECT_EQ(OnSessionEnding(fresh), c.exportWorks);
        EXPECT_TRUE(std::filesystem::exists(file));  // the session may still go on
        OnSessionEnd(fresh);
      }
      OnExit(fresh);
    }
    EXPECT_EQ(std::filesystem::exists(file), c.kept);

    FakeMainWindow next{forum.AsFetch()};
    next.exportDirectory = place.AsText();
    OnStart(next);
    EXPECT_EQ(next.State().latest.Get(), c.titleAfterRestart);
    EXPECT_EQ(next.ip超级列表().RowCount(), c.kept ? 2 : 0);
    EXPECT_EQ(next.UnexportedRows(), c.kept ? 2 : 0);
    const auto left = Entries(place.Path());
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const auto& entry) { return entry.filename().string().starts_with("idwatch-recovery-"); }),
              1);  // the new window's own
  }
}

// A window that crashed after an export: its rows come back, the exported
// ones as exported; later rows continue the numbering; a restored ID is not
// added again; the next export holds them all.
TEST_F(ExportTest, RestoredRowsAreCountedAsTheExportLeftThem) {
  {
    FakeMainWindow first{forum.AsFetch()};
    first.exportDirectory = directory.AsText();
    OnStart(first);
    // A second window running in the same folder keeps its own file.
    OnStart(window);
    Start("10");
    ASSERT_TRUE(window.WaitForWorkers());
    first.延时().SetText("10");
    first.贴吧().SetText("abc");
    OnCheckClicked(first);
    ASSERT_TRUE(first.WaitForWorkers());
    OnExportClicked(first);
    forum.Serve({"carol", "bob"});
    first.Tick();
    ASSERT_TRUE(first.WaitForWorkers());
    OnCheckClicked(first);
    // Gone without a word, its file still held until now.
  }
  FakeMainWindow next{forum.AsFetch()};
  next.exportDirectory = directory.AsText();
  next.exportTime = {2014, 11, 1, 12, 5, 25};
  OnStart(next);
  EXPECT_EQ(next.State().latest.Get(), U("12:05:25 已恢复上次的 3 个 ID，其中 2 个已导出"));
  EXPECT_EQ(next.UnexportedRows(), 1);
  EXPECT_EQ(next.ip超级列表().CellText(0, 1), Text("carol"));
  EXPECT_EQ(next.ip超级列表().CellText(0, 0), Text("3"));
  forum.Serve({"dave", "alice"});
  next.延时().SetText("10");
  next.贴吧().SetText("abc");
  OnCheckClicked(next);
  ASSERT_TRUE(next.WaitForWorkers());
  EXPECT_EQ(next.ip超级列表().RowCount(), 4);
  EXPECT_EQ(next.ip超级列表().CellText(0, 0), Text("4"));
  OnExportClicked(next);
  EXPECT_EQ(ReadBytes(directory.Path() / std::filesystem::path(u8"导出活跃ID2014年11月1日12时5分25秒.txt")),
            "dave\r\ncarol\r\nbob\r\nalice\r\n\r\n");
  // The running window's file was left alone.
  ASSERT_FALSE(window.State().recovery.Path().empty());
  EXPECT_TRUE(std::filesystem::exists(window.State().recovery.Path()));
}

// Where no recovery file can be made the title says so, and the window
// works on; the close question still guards the rows.
TEST_F(ExportTest, NoRecoveryFileIsSaidInTheTitle) {
  window.exportDirectory = directory.AsText() + Text("\\missing");
  OnStart(window);
  EXPECT_EQ(window.State().latest.Get(), U("12:05:24 无法保存恢复文件：无法写入"));
  Start("10");
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(window.ip超级列表().RowCount(), 2);
  EXPECT_FALSE(OnCloseRequested(window));
  EXPECT_EQ(messages.Questions().size(), 1u);
}

// What the title says after a start that restored rows, met a file it could
// not read to its end, or could not keep its own file: all of it at once.
TEST_F(ExportTest, TheStartsTitleTellsWhatItRestoredAndWhatFailed) {
  using recovery::ExportRecord;
  using recovery::RowRecord;
  const auto row = [](std::uint32_t caption, const char* id) { return RowRecord(caption, id, std::nullopt); };
  const std::string twoRows = row(1, "a") + row(2, "bb");
  struct Case {
    const char* name;
    std::vector<std::string> files;  // the old files' bytes, named 1-1, 2-1, ...
    long long readFailsAfter;        // in file 1-1; FailingDisk::kNoLimit: reads well
    bool diskFull;
    const char* title;
    int unexported;
  };
  const Case cases[] = {
      {"nothing to restore", {}, FailingDisk::kNoLimit, false, "", 0},
      {"restored", {twoRows}, FailingDisk::kNoLimit, false, "12:05:24 已恢复上次未导出的 2 个 ID", 2},
      {"restored, the disk full", {twoRows}, FailingDisk::kNoLimit, true,
       "12:05:24 已恢复上次未导出的 2 个 ID；无法保存恢复文件：磁盘已满", 2},
      {"the disk full, nothing to restore", {}, FailingDisk::kNoLimit, true, "12:05:24 无法保存恢复文件：磁盘已满", 0},
      {"a read error after the first row", {twoRows}, 30, false,
       "12:05:24 已恢复上次未导出的 1 个 ID；恢复文件读取出错，已保留，下次启动再试", 1},
      {"a read error at once", {twoRows}, 0, false, "12:05:24 恢复文件读取出错，已保留，下次启动再试", 0},
      {"everything at once",
       {twoRows, row(1, "x") + "garbage" + row(2, "yy") + ExportRecord(1)}, 30, true,
       "12:05:24 已恢复上次的 3 个 ID，其中 1 个已导出（恢复文件有损坏，读不出的部分已跳过）；"
       "恢复文件读取出错，已保留，下次启动再试；无法保存恢复文件：磁盘已满",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory place;
    for (std::size_t file = 0; file < c.files.size(); ++file) {
      std::ofstream(place.Path() / ("idwatch-recovery-" + std::to_string(file + 1) + "-1.dat"), std::ios::binary)
          << c.files[file];
    }
    FailingDisk disk;
    disk.FailReadsOf("-1-1.dat", c.readFailsAfter);
    if (c.diskFull) disk.SetRoom(0);
    FakeMainWindow fresh;
    fresh.exportDirectory = place.AsText();
    fresh.State().recovery.SetFileAccess(&disk);
    OnStart(fresh);
    EXPECT_EQ(fresh.State().latest.Get(), U(c.title));
    EXPECT_EQ(fresh.UnexportedRows(), c.unexported);
  }
}

#ifndef _WIN32
// A disk that fills up while the window runs and frees again: the title
// says so after the cycle that met it, and not again while it stays full;
// once a cycle finds room the file catches up, the title says so, and a
// crash after it loses nothing.
TEST_F(ExportTest, ADiskThatFillsAndFreesDuringARunIsToldBothWays) {
  Text rows;
  {
    FakeMainWindow first{forum.AsFetch()};
    first.exportDirectory = directory.AsText();
    first.State().clock = [] { return DateTime{2026, 12, 12, 13, 5, 24}; };
    OnStart(first);
    {
      FileSizeLimit full(static_cast<rlim_t>(std::filesystem::file_size(first.State().recovery.Path())));
      first.延时().SetText("10");
      first.贴吧().SetText("abc");
      OnCheckClicked(first);
      ASSERT_TRUE(first.WaitForWorkers());
      EXPECT_EQ(first.State().latest.Get(), U("13:05:24 无法保存恢复文件：磁盘已满"));
      forum.Serve({"carol"});
      first.Tick();
      ASSERT_TRUE(first.WaitForWorkers());
      EXPECT_EQ(first.State().latest.Get(), U("13:05:24 新增 1 个 ID（本页 1 个）"));
    }
    forum.Serve({"dave", "alice"});
    first.Tick();
    ASSERT_TRUE(first.WaitForWorkers());
    EXPECT_EQ(first.State().latest.Get(), U("13:05:24 恢复文件已恢复正常"));
    EXPECT_EQ(first.ip超级列表().RowCount(), 4);
    rows = first.ip超级列表().ColumnLines(1);
    // Gone without a word.
  }
  FakeMainWindow next{forum.AsFetch()};
  next.exportDirectory = directory.AsText();
  OnStart(next);
  EXPECT_EQ(next.State().latest.Get(), U("12:05:24 已恢复上次未导出的 4 个 ID"));
  EXPECT_EQ(next.ip超级列表().ColumnLines(1), rows);
}
#endif

TEST_F(HandlersTest, OnExitReleasesThePageTextForGood) {
  Start("10");
  ASSERT_TRUE(window.WaitForWorkers());
  ASSERT_FALSE(window.State().pageText.Copy().IsEmpty());
  OnExit(window);
  EXPECT_EQ(window.State().pageText.Copy(), Text());
  forum.Serve({"carol"});
  window.Tick();  // a cycle that ends after the exit handler has run
  ASSERT_TRUE(window.WaitForWorkers());
  EXPECT_EQ(window.State().pageText.Copy(), Text());
  EXPECT_EQ(window.ip超级列表().RowCount(), 3);
}

}  // namespace
}  // namespace idwatch
