#include "base/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "base/codepage.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_directory.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <shlobj.h>
#else
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace idwatch {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// A fresh directory per test, removed afterwards. Paths handed to the file
// layer are Text in code page 936 with '\' separators, as the program builds
// them; the checks look at the disk through std::filesystem.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    directory_ = fs::temp_directory_path() / (std::string("idwatch_files_") + test->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  // The Text path of `name` (UTF-8) inside the test's directory.
  Text PathOf(std::string_view name) const {
    std::u16string units = directory_.generic_u16string();
    for (char16_t& unit : units) {
      if (unit == u'/') unit = u'\\';
    }
    return Text(Utf16ToCp936(units)) + Text("\\") + TextFromUtf8(name);
  }
  fs::path DiskPathOf(std::string_view name) const {
    return directory_ / fs::path(std::u8string(name.begin(), name.end()));
  }
  std::string Contents(std::string_view name) const {
    return ReadBytes(DiskPathOf(name));
  }
  void Put(std::string_view name, std::string_view bytes) const {
    std::ofstream(DiskPathOf(name), std::ios::binary) << bytes;
  }

  fs::path directory_;
};

TEST_F(FilesTest, WriteWholeFileCreatesOrReplaces) {
  struct Case {
    std::string_view name;
    std::string_view before;  // empty: no such file yet
    std::string_view bytes;
  } cases[] = {
      {"new.txt", "", "abc\r\n"},
      {"zero.bin", "", "a\0b"sv},                     // byte sets may hold NUL
      {"longer.txt", "an older, longer text", ""},    // the empty byte set empties the file
      {"shorter.txt", "0123456789", "ab"},
      {"导出活跃ID2014年11月1日12时.txt", "", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.before.empty()) Put(c.name, c.before);
    EXPECT_TRUE(WriteWholeFile(PathOf(c.name), ByteSet(c.bytes)));
    ASSERT_TRUE(fs::is_regular_file(DiskPathOf(c.name)));
    EXPECT_EQ(Contents(c.name), c.bytes);
  }
}

TEST_F(FilesTest, WriteWholeFileRefusesWhatCannotBeCreated) {
  fs::create_directory(DiskPathOf("taken"));
  EXPECT_FALSE(WriteWholeFile(Text(), ByteSet("abc"sv)));
  EXPECT_FALSE(WriteWholeFile(PathOf("missing\\a.txt"), ByteSet("abc"sv)));
  EXPECT_FALSE(WriteWholeFile(PathOf("taken"), ByteSet("abc"sv)));
  EXPECT_FALSE(fs::exists(DiskPathOf("missing")));
  EXPECT_TRUE(fs::is_directory(DiskPathOf("taken")));
}

TEST_F(FilesTest, TrailByte5CIsNoSeparatorInPaths) {
  // 95 5C is one character; its second byte must not split the name.
  const Text name = Text("\x95\x5C") + Text(".txt");
  const std::string utf8Name = TextToUtf8(name);
  ASSERT_EQ(utf8Name.find('\\'), std::string::npos);
  EXPECT_TRUE(WriteWholeFile(PathOf(utf8Name), ByteSet("5c"sv)));
  EXPECT_EQ(Contents(utf8Name), "5c");
}

TEST_F(FilesTest, OpenDataFileOpensExistingFilesOnly) {
  fs::create_directory(DiskPathOf("taken"));
  EXPECT_EQ(OpenDataFile(Text()), 0);
  EXPECT_EQ(OpenDataFile(PathOf("absent.txt")), 0);
  EXPECT_EQ(OpenDataFile(PathOf("missing\\absent.txt")), 0);
  EXPECT_EQ(OpenDataFile(PathOf("taken")), 0);
  EXPECT_FALSE(fs::exists(DiskPathOf("absent.txt")));  // nothing created

  Put("数据.txt", "");
  int file = OpenDataFile(PathOf("数据.txt"));
  EXPECT_NE(file, 0);
  EXPECT_TRUE(CloseDataFile(file));
}

TEST_F(FilesTest, WriteTextToFileWritesAtThePositionAndMovesOn) {
  Put("fresh.txt", "");
  int fresh = OpenDataFile(PathOf("fresh.txt"));
  ASSERT_NE(fresh, 0);
  EXPECT_TRUE(WriteTextToFile(fresh, "ab"));
  EXPECT_TRUE(WriteTextToFile(fresh, Text()));  // writes nothing
  EXPECT_TRUE(WriteTextToFile(fresh, "cd"));
  EXPECT_TRUE(CloseDataFile(fresh));
  EXPECT_EQ(Contents("fresh.txt"), "abcd");

  Put("old.txt", "xyz12");
  int old = OpenDataFile(PathOf("old.txt"));
  ASSERT_NE(old, 0);
  EXPECT_TRUE(WriteTextToFile(old, "ab"));  // overwrites from the start
  EXPECT_TRUE(CloseDataFile(old));
  EXPECT_EQ(Contents("old.txt"), "abz12");

  Put("grow.txt", "xy");
  int grow = OpenDataFile(PathOf("grow.txt"));
  EXPECT_TRUE(WriteTextToFile(grow, TextFromUtf8("活跃ID\r\n")));
  EXPECT_TRUE(CloseDataFile(grow));
  EXPECT_EQ(Contents("grow.txt"), TextFromUtf8("活跃ID\r\n").Bytes());
}

TEST_F(FilesTest, DataFilesAreSharedWithOtherOpeners) {
  Put("shared.txt", "....");
  int first = OpenDataFile(PathOf("shared.txt"));
  int second = OpenDataFile(PathOf("shared.txt"));
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_TRUE(WriteTextToFile(first, "abc"));
  EXPECT_TRUE(WriteTextToFile(second, "X"));  // each has its own position
  EXPECT_TRUE(CloseDataFile(first));
  EXPECT_TRUE(CloseDataFile(second));
  EXPECT_EQ(Contents("shared.txt"), "Xbc.");
}

TEST_F(FilesTest, UnknownFileNumbersAreRefused) {
  Put("once.txt", "");
  int closed = OpenDataFile(PathOf("once.txt"));
  ASSERT_NE(closed, 0);
  EXPECT_TRUE(CloseDataFile(closed));
  for (int file : {0, -1, closed, closed + 1000, 2147483647}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(WriteTextToFile(file, "x"));
    EXPECT_FALSE(CloseDataFile(file));
  }
  EXPECT_EQ(Contents("once.txt"), "");
  int again = OpenDataFile(PathOf("once.txt"));
  EXPECT_NE(again, closed);  // numbers are not handed out again
  EXPECT_TRUE(CloseDataFile(again));
}

#ifndef _WIN32
TEST_F(FilesTest, FailedWritesAreReported) {
  EXPECT_FALSE(WriteWholeFile("\\dev\\full", ByteSet("abc"sv)));
  EXPECT_TRUE(WriteWholeFile("\\dev\\full", ByteSet()));
  int full = OpenDataFile("\\dev\\full");
  ASSERT_NE(full, 0);
  EXPECT_FALSE(WriteTextToFile(full, "abc"));
  EXPECT_TRUE(CloseDataFile(full));
}

TEST_F(FilesTest, FailedWriteLeavesThePositionWhereItWas) {
  Put("limited.txt", "xyz");
  int file = OpenDataFile(PathOf("limited.txt"));
  ASSERT_NE(file, 0);
  ASSERT_TRUE(WriteTextToFile(file, "a"));

  // The process may write files up to 4 bytes: the next write is cut short
  // after "bcd", and the rest is refused.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit limit{}, saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  limit = saved;
  limit.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  bool written = WriteTextToFile(file, "bcdefg");
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(written);
  EXPECT_TRUE(WriteTextToFile(file, "Q"));  // back at position 1
  EXPECT_TRUE(CloseDataFile(file));
  EXPECT_EQ(Contents("limited.txt"), "aQcd");
}
#endif

// CreateNewFileAt makes a file whole or not at all, and never over anything
// that is there: afterwards the directory holds what it held before, plus
// the file when it was written; no passing file is left either way.
TEST_F(FilesTest, CreateNewFileAtMakesAWholeFileOrNone) {
  const std::string big(1 << 20, 'x');
  struct Case {
    const char* name;
    std::function<void()> before;
    std::string_view file;    // the name asked for, inside the test's directory
    std::size_t sizeLimit;    // Linux: no file may grow past this (a full disk); 0: none
    NewFile result;
  };
  const Case cases[] = {
      {"nothing there", [] {}, "new.txt", 0, NewFile::kWritten},
      {"a file there", [&] { Put("taken.txt", "theirs"); }, "taken.txt", 0, NewFile::kExists},
      {"a directory there", [&] { fs::create_directory(DiskPathOf("dir.txt")); }, "dir.txt", 0, NewFile::kExists},
      {"a missing directory", [] {}, "missing/new.txt", 0, NewFile::kNotCreated},
#ifndef _WIN32
      {"a link to nowhere", [&] { fs::create_symlink(DiskPathOf("nowhere"), DiskPathOf("link.txt")); }, "link.txt", 0,
       NewFile::kExists},
      {"a full disk", [] {}, "full.txt", 1000, NewFile::kFailed},
      {"a full disk after one byte", [] {}, "full.txt", 1, NewFile::kFailed},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    c.before();
    std::vector<fs::path> before;
    for (const auto& entry : fs::directory_iterator(directory_)) before.push_back(entry.path());
    const FilePath path = DiskPathOf(c.file);
    NewFile result = NewFile::kFailed;
#ifndef _WIN32
    if (c.sizeLimit > 0) {
      FileSizeLimit full(c.sizeLimit);
      result = CreateNewFileAt(path, {big, "\r\n"});
    } else
#endif
    {
      result = CreateNewFileAt(path, {big, "\r\n"});
    }
    EXPECT_EQ(result, c.result);
    std::vector<fs::path> after;
    for (const auto& entry : fs::directory_iterator(directory_)) after.push_back(entry.path());
    if (result == NewFile::kWritten) before.push_back(path);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    if (result == NewFile::kWritten) {
      EXPECT_EQ(ReadBytes(path), big + "\r\n");
    }
  }
  // What was there stays as it was.
  fs::remove_all(directory_);
  fs::create_directories(directory_);
  Put("taken.txt", "theirs");
  EXPECT_EQ(CreateNewFileAt(DiskPathOf("taken.txt"), {"mine"}), NewFile::kExists);
  EXPECT_EQ(Contents("taken.txt"), "theirs");
}

// A directory whose name code page 936 cannot write ("björn", "🙂", and on
// Linux bytes that are no UTF-8 at all): its Text form loses characters, its
// platform path does not, and the file layer writes into it by that path.
TEST_F(FilesTest, FilesGoIntoADirectoryCodePage936CannotName) {
  std::vector<fs::path> names = {fs::path(u8"bj\u00f6rn"), fs::path(u8"smile\U0001F642")};
#ifndef _WIN32
  names.push_back(fs::path(std::string("raw\xff\xfe")));
#endif
  for (const fs::path& name : names) {
    SCOPED_TRACE(name.string());
    const fs::path place = directory_ / name;
    ASSERT_TRUE(fs::create_directory(place));
    const FilePath file = JoinFilePath(place, TextFromUtf8("\\导出活跃ID1.txt"));
    EXPECT_EQ(file, place / fs::path(u8"导出活跃ID1.txt"));
    ASSERT_TRUE(WriteWholeFileAt(file, ByteSet()));
    const int number = OpenDataFileAt(file);
    ASSERT_NE(number, 0);
    EXPECT_TRUE(WriteTextToFile(number, "ab"));
    EXPECT_TRUE(CloseDataFile(number));
    EXPECT_EQ(ReadBytes(file), "ab");
  }
  EXPECT_FALSE(WriteWholeFileAt(FilePath(), ByteSet()));
  EXPECT_EQ(OpenDataFileAt(FilePath()), 0);
  EXPECT_EQ(OpenDataFileAt(directory_ / "missing.txt"), 0);
}

// Every name in `directory`, for checking that nothing passing stayed.
std::vector<fs::path> NamesIn(const fs::path& directory) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
  return names;
}

// ReplaceFileAt leaves either the whole new file or what was there, and
// never its temporary file beside it.
TEST_F(FilesTest, ReplaceFilePutsTheWholeFileOrNothing) {
  Put("file", "x");
  fs::create_directories(DiskPathOf("dir"));
  struct Case {
    const char* what;
    fs::path path;
    std::string_view before;  // empty: no file there
    bool replaced;
    fs::path directory;  // which must hold exactly `path` afterwards
  };
  const Case cases[] = {
      {"a new file, its directories made", DiskPathOf("a") / fs::path(u8"李") / "settings.conf", "", true,
       DiskPathOf("a") / fs::path(u8"李")},
      {"over a longer file", DiskPathOf("old.conf"), "an older, much longer text", true, directory_},
      {"over a directory", DiskPathOf("dir"), "", false, directory_},
      {"below a file", DiskPathOf("file") / "settings.conf", "", false, directory_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.before.empty()) std::ofstream(c.path, std::ios::binary) << c.before;
    const std::vector<fs::path> namesBefore = fs::exists(c.directory) ? NamesIn(c.directory) : std::vector<fs::path>();
    EXPECT_EQ(ReplaceFileAt(c.path, "[new]\nline\n"), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(ReadBytes(c.path), "[new]\nline\n");
      std::vector<fs::path> expected = namesBefore;
      if (std::find(expected.begin(), expected.end(), c.path.filename()) == expected.end()) {
        expected.push_back(c.path.filename());
      }
      std::vector<fs::path> names = NamesIn(c.directory);
      std::sort(names.begin(), names.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected);
    } else {
      EXPECT_EQ(NamesIn(c.directory), namesBefore);
    }
  }
  EXPECT_TRUE(fs::is_directory(DiskPathOf("dir")));
  EXPECT_TRUE(fs::is_empty(DiskPathOf("dir")));
  EXPECT_EQ(Contents("file"), "x");
  EXPECT_FALSE(ReplaceFileAt(FilePath(), "x"));
}

// Only the start of a file is read, however large; what cannot be read
// gives nothing.
TEST_F(FilesTest, ReadFileStartReadsNoFurtherThanAsked) {
  Put("large", std::string(100000, 'a') + "end");
  Put("small", "abc");
  fs::create_directories(DiskPathOf("dir"));
  EXPECT_EQ(ReadFileStartAt(DiskPathOf("large"), 5000), std::string(5000, 'a'));
  EXPECT_EQ(ReadFileStartAt(DiskPathOf("small"), 5000), "abc");
  EXPECT_EQ(ReadFileStartAt(DiskPathOf("small"), 2), "ab");
  EXPECT_EQ(ReadFileStartAt(DiskPathOf("missing"), 5000), "");
  EXPECT_EQ(ReadFileStartAt(DiskPathOf("dir"), 5000), "");
  EXPECT_EQ(ReadFileStartAt(FilePath(), 5000), "");
#ifndef _WIN32
  // A pipe without a writer is not waited for; an endless device is read no
  // further than asked.
  ASSERT_EQ(mkfifo(DiskPathOf("pipe").c_str(), 0600), 0);
  EXPECT_EQ(ReadFileStartAt(DiskPathOf("pipe"), 5000), "");
  EXPECT_EQ(ReadFileStartAt("/dev/zero", 5000), std::string(5000, '\0'));
#endif
}

// The user's configuration directory: the environment's, when it names an
// absolute path, else the platform's default.
TEST_F(FilesTest, ConfigDirectoryFollowsTheEnvironment) {
#ifdef _WIN32
  ScopedEnvironment environment;
  environment.Set("APPDATA", directory_.string().c_str());
  EXPECT_EQ(ConfigDirectoryPath(), directory_);
  environment.Set("APPDATA", "relative");
  wchar_t roaming[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, roaming), S_OK);
  EXPECT_EQ(ConfigDirectoryPath(), FilePath(roaming));
#else
  const fs::path home = directory_ / fs::path(u8"家");
  ScopedEnvironment environment;
  environment.Set("HOME", home.c_str());
  environment.Set("XDG_CONFIG_HOME", (directory_ / "config").c_str());
  EXPECT_EQ(ConfigDirectoryPath(), directory_ / "config");
  environment.Set("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(ConfigDirectoryPath(), home / ".config");
  environment.Set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(ConfigDirectoryPath(), home / ".config");
  EXPECT_FALSE(fs::exists(home));  // looked up, not made
#endif
}

TEST(RunDirectory, DirectoryOfStopsAtTheLastRealBackslash) {
  struct Case {
    Text path;
    Text directory;
  } cases[] = {
      {"C:\\tools\\watch.exe", "C:\\tools"},
      {"C:\\watch.exe", "C:"},
      {"C:\\tools\\", "C:\\tools"},
      {"C:\\tools\x95\x5C\\watch.exe", "C:\\tools\x95\x5C"},  // a directory ending in 95 5C stays whole
      {"C:\\a\x95\x5Cwatch.exe", "C:"},                       // 5C inside a character separates nothing
      {"C:\\a\\\x95", "C:\\a"},                                // a lone byte at the end
      {"\\usr\\bin\\idwatch", "\\usr\\bin"},
      {"\\idwatch", ""},
      {"watch.exe", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.CStr());
    EXPECT_EQ(DirectoryOf(c.path), c.directory);
  }
}

TEST(RunDirectory, HoldsTheRunningExecutable) {
  const Text directory = RunDirectory();
  ASSERT_FALSE(directory.IsEmpty());
  EXPECT_NE(directory.Bytes().back(), '\\');
  std::u16string units = Cp936ToUtf16(directory.Bytes());
  for (char16_t& unit : units) {
    if (unit == u'\\') unit = u'/';
  }
#ifdef _WIN32
  const fs::path executable = fs::path(units) / "files_test.exe";
#else
  const fs::path executable = fs::path(units) / "files_test";
#endif
  EXPECT_TRUE(fs::is_regular_file(executable)) << executable.string();
  EXPECT_EQ(RunDirectory(), directory);
  EXPECT_EQ(RunDirectoryPath(), executable.parent_path());
}

TEST(DocumentsDirectory, UserDirsFileIsReadAsItsWritersMeanIt) {
  struct Case {
    const char* name;
    std::string_view userDirs;
    std::string_view expected;  // empty: no entry, the caller takes $HOME/Documents
  };
  const Case cases[] = {
      {"under $HOME", "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n", "/home/li/文档"},
      {"among the others, with comments and CR LF",
       "# written by xdg-user-dirs-update\r\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\r\nXDG_MUSIC_DIR=\"$HOME/Music\"\r\n",
       "/home/li/Docs"},
      {"quoted absolute path", "XDG_DOCUMENTS_DIR=\"/srv/shared docs/li\"", "/srv/shared docs/li"},
      {"blanks around the name and '='", "  \tXDG_DOCUMENTS_DIR =\t\"$HOME/a b\"  # trailing", "/home/li/a b"},
      {"backslash takes the next character", "XDG_DOCUMENTS_DIR=\"$HOME/say \\\"hi\\\" \\\\x\"", "/home/li/say \"hi\" \\x"},
      {"$HOME alone is the home directory", "XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/li"},
      {"$HOME/ alone too", "XDG_DOCUMENTS_DIR=\"$HOME/\"", "/home/li"},
      {"trailing slashes dropped", "XDG_DOCUMENTS_DIR=\"/data/docs//\"", "/data/docs"},
      {"the last valid line wins",
       "XDG_DOCUMENTS_DIR=\"$HOME/first\"\nXDG_DOCUMENTS_DIR=\"relative\"\nXDG_DOCUMENTS_DIR=\"/second\"\n"
       "XDG_DOCUMENTS_DIR=junk\n",
       "/second"},
      {"empty file", "", ""},
      {"missing entry", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", ""},
      {"commented out", "# XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", ""},
      {"relative path", "XDG_DOCUMENTS_DIR=\"Documents\"\n", ""},
      {"unquoted", "XDG_DOCUMENTS_DIR=$HOME/Docs\n", ""},
      {"no closing quote", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\n", ""},
      {"another variable than $HOME", "XDG_DOCUMENTS_DIR=\"$HOMEDIR/Docs\"\n", ""},
      {"a longer name", "XDG_DOCUMENTS_DIRS=\"/x\"\n", ""},
      {"no '='", "XDG_DOCUMENTS_DIR \"/x\"\n", ""},
      {"binary junk", "\xff\xfe\x00XDG_DOCUMENTS_DIR=\"/x\"\n"sv, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XdgDocumentsDirectory(c.userDirs, "/home/li"), c.expected);
  }
  EXPECT_EQ(XdgDocumentsDirectory("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", "/"), "/Docs");
  EXPECT_EQ(XdgDocumentsDirectory("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", ""), "");
}

#ifdef _WIN32
// The known folder, as the shell's older call names it, made if missing and
// taking files.
TEST(DocumentsDirectory, IsTheShellsDocumentsFolder) {
  const FilePath documents = DocumentsDirectoryPath();
  ASSERT_FALSE(documents.empty());
  EXPECT_TRUE(documents.is_absolute()) << documents.string();
  EXPECT_TRUE(fs::is_directory(documents)) << documents.string();
  wchar_t personal[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, personal), S_OK);
  EXPECT_EQ(documents, FilePath(personal));
  const FilePath probe = JoinFilePath(documents, TextFromUtf8("\\idwatch-测试-probe.txt"));
  EXPECT_TRUE(WriteWholeFileAt(probe, ByteSet("ab"sv)));
  EXPECT_TRUE(fs::remove(probe));
}

TEST(DocumentsDirectory, DisplayedPathsKeepTheirBackslashes) {
  EXPECT_EQ(PathForDisplay(FilePath(L"C:\\users\\\u674e\\Documents\\a.txt")),
            TextFromUtf8("C:\\users\\李\\Documents\\a.txt"));
}
#else
class DocumentsLookup : public FilesTest {
 protected:
  // Writes $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config/... when `config` is nullptr).
  void PutUserDirs(const fs::path& config, std::string_view text) {
    fs::create_directories(config);
    std::ofstream(config / "user-dirs.dirs", std::ios::binary) << text;
  }
};

TEST_F(DocumentsLookup, FindsAndMakesTheXdgDocumentsDirectory) {
  const fs::path home = directory_ / fs::path(u8"家");
  const fs::path config = directory_ / "config";
  fs::create_directories(home);
  struct Case {
    const char* name;
    bool withConfigHome;  // XDG_CONFIG_HOME set to `config`, else unset (~/.config)
    std::string userDirs;  // empty: no file
    fs::path expected;
  };
  const Case cases[] = {
      {"$HOME entry, not made yet", true, "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n", home / fs::path(u8"文档")},
      {"quoted absolute path", true, "XDG_DOCUMENTS_DIR=\"" + (directory_ / "elsewhere" / "docs").string() + "\"\n",
       directory_ / "elsewhere" / "docs"},
      {"missing file", true, "", home / "Documents"},
      {"missing entry", true, "XDG_MUSIC_DIR=\"$HOME/Music\"\n", home / "Documents"},
      {"relative junk", true, "XDG_DOCUMENTS_DIR=\"docs\"\n", home / "Documents"},
      {"~/.config without XDG_CONFIG_HOME", false, "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", home / "Papers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config);
    fs::remove_all(home);
    fs::create_directories(home);
    ScopedEnvironment environment;
    environment.Set("HOME", home.c_str());
    environment.Set("XDG_CONFIG_HOME", c.withConfigHome ? config.c_str() : nullptr);
    if (!c.userDirs.empty()) PutUserDirs(c.withConfigHome ? config : home / ".config", c.userDirs);
    EXPECT_EQ(DocumentsDirectoryPath(), c.expected);
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
}

TEST_F(DocumentsLookup, ARelativeConfigHomeIsIgnored) {
  const fs::path home = directory_ / "home";
  PutUserDirs(home / ".config", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  ScopedEnvironment environment;
  environment.Set("HOME", home.c_str());
  environment.Set("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(DocumentsDirectoryPath(), home / "Papers");
}

// A user-dirs.dirs that is no small text file: a pipe nobody writes to is
// not waited for, a directory is not read, and of a huge file only the start
// counts. Each gives $HOME/Documents.
TEST_F(DocumentsLookup, OddUserDirsFilesGiveTheDefault) {
  const fs::path home = directory_ / "home";
  const fs::path config = directory_ / "config";
  fs::create_directories(home);
  fs::create_directories(config);
  ScopedEnvironment environment;
  environment.Set("HOME", home.c_str());
  environment.Set("XDG_CONFIG_HOME", config.c_str());
  const fs::path file = config / "user-dirs.dirs";
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(DocumentsDirectoryPath(), home / "Documents");
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_EQ(DocumentsDirectoryPath(), home / "Documents");
  fs::remove(file);
  std::ofstream(file, std::ios::binary) << std::string(1 << 20, '#') << "\nXDG_DOCUMENTS_DIR=\"$HOME/late\"\n";
  EXPECT_EQ(DocumentsDirectoryPath(), home / "Documents");
}

// A place that cannot be made a directory, even by root: the lookup names
// nothing rather than a place the export cannot use.
TEST_F(DocumentsLookup, NothingWhenTheDirectoryCannotBeMade) {
  const fs::path home = directory_ / "home";
  fs::create_directories(home);
  ScopedEnvironment environment;
  environment.Set("HOME", home.c_str());
  environment.Set("XDG_CONFIG_HOME", (directory_ / "config").c_str());
  Put("file", "x");
  PutUserDirs(directory_ / "config", "XDG_DOCUMENTS_DIR=\"" + DiskPathOf("file").string() + "/docs\"\n");
  EXPECT_EQ(DocumentsDirectoryPath(), FilePath());
  // Nor $HOME/Documents when that is a file.
  fs::remove(directory_ / "config" / "user-dirs.dirs");
  std::ofstream(home / "Documents") << "x";
  EXPECT_EQ(DocumentsDirectoryPath(), FilePath());
}

// Without a usable $HOME the user database names the home directory.
TEST_F(DocumentsLookup, WithoutHomeTheUserDatabaseIsAsked) {
  ScopedEnvironment environment;
  environment.Set("HOME", "relative");
  environment.Set("XDG_CONFIG_HOME", (directory_ / "config").c_str());
  const fs::path outside = directory_ / "outside";
  PutUserDirs(directory_ / "config", "XDG_DOCUMENTS_DIR=\"" + outside.string() + "\"\n");
  EXPECT_EQ(DocumentsDirectoryPath(), outside);  // a $HOME entry would need the database's home
  PutUserDirs(directory_ / "config", "XDG_DOCUMENTS_DIR=\"$HOME/idwatch-never-made\"\n");
  passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  const fs::path expected = fs::path(user->pw_dir) / "idwatch-never-made";
  const bool existed = fs::exists(expected);
  const FilePath found = DocumentsDirectoryPath();  // empty where that home takes no directory
  if (!found.empty()) {
    EXPECT_EQ(found, expected);
  }
  if (!existed) fs::remove(expected);
}

TEST(DocumentsDirectory, DisplayedPathsAreTheirOwnBytesInCodePage936) {
  EXPECT_EQ(PathForDisplay(FilePath(u8"/home/李/文档/a.txt")), TextFromUtf8("/home/李/文档/a.txt"));
  // A letter code page 936 lacks: its GB18030 four-byte code, never "?".
  EXPECT_EQ(PathForDisplay(FilePath(u8"/home/bj\u00f6rn")), Text("/home/bj\x81\x30\x8B\x32rn"));
}
#endif

}  // namespace
}  // namespace idwatch
