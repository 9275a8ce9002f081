// The settings file through the handlers: what a start puts into 延时 and
// 贴吧 for each kind of file, what an accepted 检测 writes there, and that a
// file that cannot be written leaves the run as it would be without it.
// Every window here keeps its settings in a directory of the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "app/settings.h"
#include "base/codepage.h"
#include "collector/forum_address.h"
#include "tests/support/fake_main_window.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"
#include "tests/support/thread_list_page.h"

namespace idwatch {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

Text U(std::string_view utf8) { return TextFromUtf8(utf8); }

// Notes the address of every fetch and answers each with a thread list of
// one replier. Any thread.
class AddressBook {
 public:
  Fetch AsFetch() {
    return [this](const Text& address) {
      std::lock_guard lock(mutex_);
      addresses_.push_back(address);
      return ByteSet(ThreadListPage({"alice"}, ColonForm::Ascii));
    };
  }
  std::vector<Text> Addresses() const {
    std::lock_guard lock(mutex_);
    return addresses_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Text> addresses_;
};

void PutFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Every entry of `directory`, sorted.
std::vector<fs::path> Entries(const fs::path& directory) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class SettingsTest : public ::testing::Test {
 protected:
  // A window as a front-end makes it: the hints in the boxes, then OnStart,
  // with the settings file of this test.
  std::unique_ptr<FakeMainWindow> Started() {
    auto window = std::make_unique<FakeMainWindow>(book.AsFetch());
    window->settingsFile = file;
    OnStart(*window);
    return window;
  }

  AddressBook book;  // outlives the windows and their workers
  MessageRecorder messages;
  TempDirectory directory;
  const fs::path file = directory.Path() / "config" / "idwatch" / "idwatch.conf";
};

// What a start finds in the file, box by box. A box keeps its hint for
// anything a start would refuse (empty, the hint itself) and for a file that
// is none of ours; nothing is ever shown.
TEST_F(SettingsTest, AStartPutsWhatTheFileRemembersIntoTheBoxes) {
  const std::string delayHint = "延时：秒";
  const std::string forumHint = "贴吧";
  std::string atTheLimit = "[idwatch]\ndelay=10\nforum=abc\n";
  atTheLimit += std::string(kMostSettingsBytes - atTheLimit.size() - 1, '#') + "\n";
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nullopt: no file
    std::string delay;                // what the boxes then show, in UTF-8
    std::string forum;
  };
  const Case cases[] = {
      {"no file", std::nullopt, delayHint, forumHint},
      {"an empty file", "", delayHint, forumHint},
      {"both remembered", "[idwatch]\ndelay=10\nforum=abc\n", "10", "abc"},
      {"CR LF, a byte order mark, no last line end", "\xEF\xBB\xBF[idwatch]\r\ndelay=10\r\nforum=abc", "10", "abc"},
      {"comments, other keys, a key twice", "[idwatch]\n# kept by idwatch\n\nwidth=3\nforum=old\nforum=abc\n",
       delayHint, "abc"},
      {"spaces are part of the value", "[idwatch]\ndelay= 10\nforum= a b \n", " 10", " a b "},
      {"a delay that is no number (a start takes it)", "[idwatch]\ndelay=abc\n", "abc", forumHint},
      {"the other box's hint (a start takes it)", "[idwatch]\ndelay=贴吧\nforum=延时：秒\n", forumHint, delayHint},
      {"empty values", "[idwatch]\ndelay=\nforum=\n", delayHint, forumHint},
      {"the hints themselves", "[idwatch]\ndelay=延时：秒\nforum=贴吧\n", delayHint, forumHint},
      {"a value that is no UTF-8", "[idwatch]\ndelay=10\nforum=ab\xE6\x9C\n", "10", forumHint},
      {"a NUL in a value", "[idwatch]\ndelay=1\0" "0\nforum=abc\n"s, delayHint, "abc"},
      {"garbled: no first line", "delay=10\nforum=abc\n", delayHint, forumHint},
      {"garbled: another program's file", "[other]\ndelay=10\nforum=abc\n", delayHint, forumHint},
      {"garbled: binary junk", "\xFF\xFE\x00\x01[idwatch]\nforum=abc\n"s, delayHint, forumHint},
      {"just as large as read", atTheLimit, "10", "abc"},
      {"garbled: larger than read", atTheLimit + "#", delayHint, forumHint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(directory.Path() / "config");
    if (c.file) PutFile(file, *c.file);
    auto window = Started();
    EXPECT_EQ(TextToUtf8(window->延时().GetText()), c.delay);
    EXPECT_EQ(TextToUtf8(window->贴吧().GetText()), c.forum);
    // Reading writes nothing.
    if (c.file) {
      EXPECT_EQ(ReadBytes(file), *c.file);
    } else {
      EXPECT_FALSE(fs::exists(file));
    }
  }
  EXPECT_TRUE(messages.Messages().empty());
}

// Whatever stands where the file should be, a start shows the hints and
// goes on: a directory, a file in place of the directory, and on Linux a
// pipe nobody writes to and an endless device.
TEST_F(SettingsTest, AStartGoesOnWhateverStandsInThePlaceOfTheFile) {
  fs::create_directories(file);
  auto window = Started();
  EXPECT_EQ(window->贴吧().GetText(), U("贴吧"));
  fs::remove_all(directory.Path() / "config");
  PutFile(directory.Path() / "config" / "idwatch", "[idwatch]\nforum=abc\n");
  window = Started();
  EXPECT_EQ(window->贴吧().GetText(), U("贴吧"));
#ifndef _WIN32
  fs::remove_all(directory.Path() / "config");
  fs::create_directories(file.parent_path());
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  window = Started();
  EXPECT_EQ(window->贴吧().GetText(), U("贴吧"));
  fs::remove(file);
  fs::create_symlink("/dev/zero", file);
  window = Started();
  EXPECT_EQ(window->贴吧().GetText(), U("贴吧"));
#endif
  EXPECT_TRUE(messages.Messages().empty());
}

// An accepted 检测 writes the boxes' texts as UTF-8; the next start shows
// them, entering a box leaves them, and a bare 检测 watches the same forum.
TEST_F(SettingsTest, AnAcceptedStartIsRememberedForTheNextStart) {
  struct Case {
    const char* what;
    Text delay;
    Text forum;
    std::string written;
    std::string forumNextTime;  // UTF-8
  };
  const Case cases[] = {
      {"plain", "10", "abc", "[idwatch]\ndelay=10\nforum=abc\n", "abc"},
      {"Chinese, and a delay that is no number", "abc", U("李四"), "[idwatch]\ndelay=abc\nforum=李四\n", "李四"},
      // The format has no line breaks in a value: such a name is not kept.
      {"a line break in the name", "10", "a\nb", "[idwatch]\ndelay=10\n", "贴吧"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(directory.Path() / "config");
    {
      auto window = Started();
      window->延时().SetText(c.delay);
      window->贴吧().SetText(c.forum);
      OnCheckClicked(*window);
      EXPECT_EQ(window->检测().GetText(), U("停止"));
      EXPECT_EQ(ReadBytes(file), c.written);
      EXPECT_EQ(Entries(file.parent_path()), std::vector<fs::path>{"idwatch.conf"});
    }
    const std::size_t fetched = book.Addresses().size();
    auto window = Started();
    EXPECT_EQ(window->延时().GetText(), c.delay);
    EXPECT_EQ(TextToUtf8(window->贴吧().GetText()), c.forumNextTime);
    OnDelayGotFocus(*window);
    OnForumGotFocus(*window);
    EXPECT_EQ(window->延时().GetText(), c.delay);
    if (c.forumNextTime == "贴吧") continue;
    EXPECT_EQ(TextToUtf8(window->贴吧().GetText()), c.forumNextTime);
    OnCheckClicked(*window);
    EXPECT_EQ(window->检测().GetText(), U("停止"));
    ASSERT_TRUE(window->WaitForWorkers());
    ASSERT_EQ(book.Addresses().size(), fetched + 1);
    EXPECT_EQ(book.Addresses().back(), ForumAddress(c.forum));
  }
  EXPECT_TRUE(messages.Messages().empty());
}

// A name that code page 936 lacks (Hangul, an emoji) comes back exactly:
// from a file written by hand, and from the UTF-8 the program writes itself.
TEST_F(SettingsTest, ANameOutsideCodePage936ComesBackExactly) {
  PutFile(file, "[idwatch]\ndelay=10\nforum=한글 😀\n");
  auto window = Started();
  EXPECT_EQ(TextToUtf8(window->贴吧().GetText()), "한글 😀");
  window->贴吧().SetText(U("한국 🙂"));
  OnCheckClicked(*window);
  EXPECT_EQ(ReadBytes(file), "[idwatch]\ndelay=10\nforum=한국 🙂\n");

  window = Started();
  EXPECT_EQ(TextToUtf8(window->贴吧().GetText()), "한국 🙂");
  const std::size_t fetched = book.Addresses().size();
  OnCheckClicked(*window);
  ASSERT_TRUE(window->WaitForWorkers());
  ASSERT_EQ(book.Addresses().size(), fetched + 1);
  EXPECT_EQ(book.Addresses().back(), ForumAddress(U("한국 🙂")));
  EXPECT_TRUE(messages.Messages().empty());
}

// Only an accepted start writes: not a refused one, not a stop, not a tick,
// and a later start replaces what an earlier one wrote.
TEST_F(SettingsTest, OnlyAnAcceptedStartWrites) {
  auto window = Started();
  window->延时().SetText("10");
  OnCheckClicked(*window);  // refused: 贴吧 holds its hint
  EXPECT_EQ(messages.Messages(), std::vector<Text>{U("请先填写延时或贴吧名")});
  EXPECT_FALSE(fs::exists(file));

  window->贴吧().SetText(U("李四"));
  OnCheckClicked(*window);
  window->贴吧().SetText("other");
  window->Tick();
  OnCheckClicked(*window);  // 停止
  EXPECT_EQ(ReadBytes(file), "[idwatch]\ndelay=10\nforum=李四\n");

  window->延时().SetText("5");
  OnCheckClicked(*window);
  EXPECT_EQ(ReadBytes(file), "[idwatch]\ndelay=5\nforum=other\n");
}

// A settings file that cannot be written is nobody's concern: the run starts
// as it would without one, nothing is shown, and what stood there stays.
TEST_F(SettingsTest, AFileThatCannotBeWrittenLeavesTheRunAsItIs) {
  PutFile(directory.Path() / "taken", "not a directory");
  const fs::path places[] = {
      directory.Path() / "taken" / "idwatch.conf",  // below a file
      directory.Path() / "a directory",             // a directory in its place
  };
  fs::create_directories(places[1]);
  for (const fs::path& place : places) {
    SCOPED_TRACE(place.filename().string());
    FakeMainWindow window(book.AsFetch());
    window.settingsFile = place;
    const std::size_t fetched = book.Addresses().size();
    window.延时().SetText("10");
    window.贴吧().SetText("abc");
    OnCheckClicked(window);
    EXPECT_EQ(window.检测().GetText(), U("停止"));
    EXPECT_EQ(window.标签1().GetText(), Text("1"));
    EXPECT_EQ(window.时钟1().Period(), 10000);
    ASSERT_TRUE(window.WaitForWorkers());
    EXPECT_EQ(book.Addresses().size(), fetched + 1);
  }
  EXPECT_EQ(ReadBytes(directory.Path() / "taken"), "not a directory");
  EXPECT_TRUE(fs::is_empty(places[1]));
  EXPECT_EQ(Entries(directory.Path()), (std::vector<fs::path>{"a directory", "taken"}));
  EXPECT_TRUE(messages.Messages().empty());
}

// Where a user's settings live: under the user's configuration directory
// (here the test's own), never made by merely looking.
TEST_F(SettingsTest, TheFileLivesInTheUsersConfigurationDirectory) {
  ScopedEnvironment environment;
#ifdef _WIN32
  environment.Set("APPDATA", directory.Path().string().c_str());
  EXPECT_EQ(SettingsFilePath(), directory.Path() / "idwatch" / "idwatch.ini");
#else
  environment.Set("XDG_CONFIG_HOME", directory.Path().c_str());
  EXPECT_EQ(SettingsFilePath(), directory.Path() / "idwatch" / "idwatch.conf");
#endif
  EXPECT_TRUE(fs::is_empty(directory.Path()));
}

}  // namespace
}  // namespace idwatch
