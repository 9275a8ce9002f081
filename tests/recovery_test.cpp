// The recovery file: its records, what a start takes back from the files
// a folder holds (whole, torn, garbage, several, held by a running program,
// unreadable part-way, the same rows many times), and a disk that fills up
// and frees again.
#include "state/recovery_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/held_file.h"
#include "state/recovery_records.h"
#include "state/report_list.h"
#include "tests/support/failing_disk.h"
#include "tests/support/temp_directory.h"

#ifdef _WIN32
#include <windows.h>
#endif

// ---- the heap this test program holds, counted ----
// Every operator new of the program comes here, so a test can see the most
// that a piece of code held at once (HeapPeakSince).

namespace {

std::atomic<std::size_t> heapHeld{0};
std::atomic<std::size_t> heapPeak{0};
constexpr std::size_t kBlockHeader = 16;  // keeps each block aligned as malloc's are

void* CountedNew(std::size_t size) {
  void* block = std::malloc(size + kBlockHeader);
  if (block == nullptr) return nullptr;
  *static_cast<std::size_t*>(block) = size;
  const std::size_t held = heapHeld.fetch_add(size) + size;
  std::size_t peak = heapPeak.load();
  while (held > peak && !heapPeak.compare_exchange_weak(peak, held)) {
  }
  return static_cast<char*>(block) + kBlockHeader;
}

void CountedDelete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kBlockHeader;
  heapHeld.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

void* CountedNewOrThrow(std::size_t size) {
  if (void* pointer = CountedNew(size)) return pointer;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return CountedNewOrThrow(size); }
void* operator new[](std::size_t size) { return CountedNewOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedNew(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedNew(size); }
void operator delete(void* pointer) noexcept { CountedDelete(pointer); }
void operator delete[](void* pointer) noexcept { CountedDelete(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { CountedDelete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { CountedDelete(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { CountedDelete(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { CountedDelete(pointer); }

namespace idwatch {
namespace {

namespace fs = std::filesystem;
using recovery::ExportRecord;
using recovery::RowRecord;

const DateTime kSeen{2026, 12, 13, 4, 5, 6};

// A row as the list shows it: 序号, ID, 时间.
struct Shown {
  std::string caption;
  std::string id;
  std::string time;
  friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& row, std::ostream* out) { *out << row.caption << "|" << row.id << "|" << row.time; }

std::vector<Shown> Rows(const ReportList& list) {
  std::vector<Shown> rows;
  for (int row = 0; row < list.RowCount(); ++row) {
    rows.push_back({std::string(list.CellText(row, 0).Bytes()), std::string(list.CellText(row, 1).Bytes()),
                    std::string(list.CellText(row, 2).Bytes())});
  }
  return rows;
}

std::string Time() { return std::string(DateTimeToClockText(kSeen).Bytes()); }

std::string Row(std::uint32_t caption, const std::string& id) { return RowRecord(caption, id, kSeen); }

void Put(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

fs::path Old(const TempDirectory& folder, const std::string& name) {
  return folder.Path() / ("idwatch-recovery-" + name + ".dat");
}

// Every entry of the folder, by name.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RecoveryFile, AStartTakesBackTheRowsOfEveryFileNobodyHolds) {
  const std::string abc = Row(1, "a") + Row(2, "bb") + Row(3, "ccc");
  std::string flipped = Row(2, "bb");
  flipped.back() ^= 0x01;
  struct Case {
    const char* name;
    std::function<void(const TempDirectory&)> make;
    std::vector<std::string> idsTopDown;
    int exported;
    bool damaged;
    std::vector<std::string> left;  // old files left behind
  };
  std::optional<HeldFile> holder;
  const Case cases[] = {
      {"whole records", [&](auto& d) { Put(Old(d, "1-1"), recovery::StartRecord() + abc); }, {"ccc", "bb", "a"}, 0,
       false, {}},
      {"a torn last record",
       [&](auto& d) { Put(Old(d, "1-1"), Row(1, "a") + Row(2, "bb") + Row(3, "ccc").substr(0, 20)); },
       {"bb", "a"}, 0, true, {}},
      {"a record cut to its header's middle", [&](auto& d) { Put(Old(d, "1-1"), Row(1, "a") + Row(2, "bb").substr(0, 7)); },
       {"a"}, 0, true, {}},
      {"garbage before, between and after, a record with a wrong byte",
       [&](auto& d) {
         Put(Old(d, "1-1"), "junk IW\x01" + Row(1, "a") + std::string(100, 'I') + "IWIW" + flipped + Row(3, "ccc") +
                                std::string("\0\0\xff", 3));
       },
       {"ccc", "a"}, 0, true, {}},
      {"a cut record followed by whole ones (a disk that was full for a while)",
       [&](auto& d) { Put(Old(d, "1-1"), Row(1, "a") + Row(2, "bb").substr(0, 25) + Row(3, "ccc")); },
       {"ccc", "a"}, 0, true, {}},
      {"export marks: the last one counts",
       [&](auto& d) { Put(Old(d, "1-1"), Row(1, "a") + ExportRecord(1) + Row(2, "bb") + ExportRecord(2) + Row(3, "ccc")); },
       {"ccc", "bb", "a"}, 2, false, {}},
      {"a row written after the export's snapshot, before its mark",
       [&](auto& d) { Put(Old(d, "1-1"), Row(1, "a") + Row(2, "bb") + ExportRecord(1)); },
       {"bb", "a"}, 1, false, {}},
      {"two files: exported rows first, each ID once",
       [&](auto& d) {
         Put(Old(d, "1-1"), Row(1, "a") + Row(2, "bb") + ExportRecord(1));
         Put(Old(d, "2-1"), Row(1, "x") + Row(2, "a") + Row(3, "y"));
       },
       {"y", "x", "bb", "a"}, 1, false, {}},
      {"a file held by a running program stays",
       [&](auto& d) {
         Put(Old(d, "1-1"), abc);
         Put(Old(d, "2-1"), Row(1, "z"));
         holder.emplace();
         ASSERT_EQ(holder->Take(Old(d, "1-1")), HeldFile::Outcome::kHeld);
       },
       {"z"}, 0, false, {"idwatch-recovery-1-1.dat"}},
      {"a directory of that name stays", [&](auto& d) { fs::create_directory(Old(d, "1-1")); }, {}, 0, false,
       {"idwatch-recovery-1-1.dat"}},
      {"an empty file", [&](auto& d) { Put(Old(d, "1-1"), ""); }, {}, 0, false, {}},
#ifndef _WIN32  // on Windows: ALinkByARecoveryFilesNameIsNeverFollowed
      {"a link of that name is not followed",
       [&](auto& d) {
         Put(d.Path() / "elsewhere", abc);
         fs::create_symlink(d.Path() / "elsewhere", Old(d, "1-1"));
       },
       {}, 0, false, {"elsewhere", "idwatch-recovery-1-1.dat"}},
#endif
      {"other files are no business of it",
       [&](auto& d) {
         Put(d.Path() / "idwatch-recovery-1-1.txt", abc);
         Put(d.Path() / fs::path(u8"导出活跃ID2026年12月13日4时5分6秒.txt"), abc);
       },
       {}, 0, false, {"idwatch-recovery-1-1.txt", "导出活跃ID2026年12月13日4时5分6秒.txt"}},
      {"a large file of garbage with one row at its end",
       [&](auto& d) { Put(Old(d, "1-1"), std::string(8 << 20, 'I') + Row(1, "a")); }, {"a"}, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory folder;
    c.make(folder);
    if (HasFatalFailure()) return;
    ReportList list;
    {
      RecoveryFile file;
      const RecoveryFile::Started started = file.Start(list, folder.Path(), {});
      EXPECT_EQ(started.failure, FileError::kNone);
      EXPECT_EQ(started.restoredRows, static_cast<int>(c.idsTopDown.size()));
      EXPECT_EQ(started.exportedRows, c.exported);
      EXPECT_EQ(started.damaged, c.damaged);
      std::vector<Shown> expected;
      for (std::size_t row = 0; row < c.idsTopDown.size(); ++row) {
        expected.push_back({std::to_string(c.idsTopDown.size() - row), c.idsTopDown[row], Time()});
      }
      EXPECT_EQ(Rows(list), expected);
      // Only the file's own and what stays behind.
      std::vector<std::string> names = c.left;
      names.push_back(file.Path().filename().string());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(Names(folder.Path()), names);
      holder.reset();
      // The window goes without deleting its file (a crash).
    }
    // The next start finds the same rows, now in one file, the marks with them.
    for (const std::string& name : c.left) fs::remove_all(folder.Path() / name);
    ReportList again;
    RecoveryFile next;
    const RecoveryFile::Started restarted = next.Start(again, folder.Path(), {});
    EXPECT_EQ(Rows(again), Rows(list));
    EXPECT_EQ(restarted.exportedRows, c.exported);
    EXPECT_FALSE(restarted.damaged);
    EXPECT_EQ(restarted.takenFiles, 1);
  }
}

// What a running window writes comes back whole after it was gone without a
// word: every row with its 序号 and 时间, the export's mark, rows added after
// the restore continuing the numbering, restored IDs not added again.
TEST(RecoveryFile, RowsWrittenAsTheyComeAreRestoredAfterACrash) {
  TempDirectory folder;
  std::vector<Shown> before;
  {
    ReportList list;
    RecoveryFile file;
    ASSERT_EQ(file.Start(list, folder.Path(), {}).restoredRows, 0);
    list.InsertIdIfNew("alice", kSeen);
    list.InsertIdIfNew(Text("\xD5\xC5\xC8\xFD"), DateTime{2026, 12, 13, 23, 59, 59});  // 张三
    file.NoteExported(2);
    list.InsertIdIfNew("carol");  // no time
    list.InsertIdIfNew("");       // an empty ID is a row too
    file.SyncIfWritten();
    before = Rows(list);
  }
  ReportList list;
  RecoveryFile file;
  const RecoveryFile::Started started = file.Start(list, folder.Path(), {});
  EXPECT_EQ(started.restoredRows, 4);
  EXPECT_EQ(started.exportedRows, 2);
  EXPECT_EQ(Rows(list), before);
  EXPECT_FALSE(list.InsertIdIfNew("alice", kSeen));
  EXPECT_TRUE(list.InsertIdIfNew("dave", kSeen));
  EXPECT_EQ(list.CellText(0, 0), Text("5"));
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{file.Path().filename().string()});

  // Deleted: the next start finds nothing.
  file.Discard();
  EXPECT_TRUE(Names(folder.Path()).empty());
  EXPECT_FALSE(list.InsertIdIfNew("alice"));
  list.InsertIdIfNew("erin");  // not kept any more, and no failure either
  ReportList empty;
  RecoveryFile third;
  EXPECT_EQ(third.Start(empty, folder.Path(), {}).restoredRows, 0);
}

// Where the folder takes no file the documents folder does; where neither
// does, Start says why and the list goes on without one.
TEST(RecoveryFile, AFolderThatTakesNoFileFallsBackOrIsReported) {
  TempDirectory folder;
  TempDirectory documents;
  Put(Old(documents, "1-1"), Row(1, "a"));
  ReportList list;
  RecoveryFile file;
  const RecoveryFile::Started started = file.Start(list, folder.Path() / "missing", documents.Path());
  EXPECT_EQ(started.failure, FileError::kNone);
  EXPECT_EQ(started.restoredRows, 1);
  EXPECT_EQ(file.Path().parent_path(), documents.Path());

  ReportList other;
  RecoveryFile nowhere;
  EXPECT_NE(nowhere.Start(other, folder.Path() / "missing", {}).failure, FileError::kNone);
  EXPECT_TRUE(nowhere.Path().empty());
  EXPECT_TRUE(other.InsertIdIfNew("b"));
}

// Files that read so far and then fail (a bad sector, a dropped network
// share) are not torn: the rows read before the error come back, the file
// stays where it was, unheld, and the next start that reads it whole takes
// back every row. A whole file beside it goes as ever.
TEST(RecoveryFile, AReadErrorLeavesTheFileWhereItIsForTheNextStart) {
  std::string bytes = recovery::StartRecord();
  std::vector<std::size_t> rowEnds;  // where each row's record ends
  for (int row = 1; row <= 3000; ++row) {
    bytes += Row(row, "reader-" + std::to_string(row));
    rowEnds.push_back(bytes.size());
  }
  struct Case {
    const char* name;
    long long failsAfter;  // bytes read before the error
  };
  const Case cases[] = {
      {"after 64 KiB", 64 << 10},
      {"at once", 0},
      {"in a record's header", static_cast<long long>(rowEnds[9]) + 5},
      {"one byte before the end", static_cast<long long>(bytes.size()) - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory folder;
    Put(Old(folder, "1-1"), bytes);
    Put(Old(folder, "2-1"), Row(1, "other"));
    const std::size_t readable = static_cast<std::size_t>(
        std::upper_bound(rowEnds.begin(), rowEnds.end(), static_cast<std::size_t>(c.failsAfter)) - rowEnds.begin());
    FailingDisk disk;
    disk.FailReadsOf("-1-1.dat", c.failsAfter);
    ReportList list;
    std::string own;
    {
      RecoveryFile file;
      file.SetFileAccess(&disk);
      const RecoveryFile::Started started = file.Start(list, folder.Path(), {});
      EXPECT_EQ(started.failure, FileError::kNone);
      EXPECT_TRUE(started.readError);
      EXPECT_FALSE(started.damaged);  // nothing was skipped: the rest is unread
      EXPECT_EQ(started.restoredRows, static_cast<int>(readable) + 1);
      EXPECT_EQ(started.takenFiles, 1);  // the whole one
      EXPECT_GT(disk.ReadsFailed(), 0);
      ASSERT_EQ(list.RowCount(), static_cast<int>(readable) + 1);
      EXPECT_EQ(list.CellText(0, 1), Text("other"));
      if (readable > 0) {
        EXPECT_EQ(list.CellText(1, 1), Text("reader-" + std::to_string(readable)));
      }
      own = file.Path().filename().string();
      std::vector<std::string> names = {"idwatch-recovery-1-1.dat", own};
      std::sort(names.begin(), names.end());
      EXPECT_EQ(Names(folder.Path()), names);
      // Left unheld: another start may take it.
      HeldFile probe;
      EXPECT_EQ(probe.Take(Old(folder, "1-1")), HeldFile::Outcome::kHeld);
      probe.Close();
      EXPECT_EQ(ReadBytes(Old(folder, "1-1")), bytes);
      // Gone without a word (a crash): its own file stays too.
    }
    ReportList again;
    RecoveryFile next;
    const RecoveryFile::Started restarted = next.Start(again, folder.Path(), {});
    EXPECT_FALSE(restarted.readError);
    EXPECT_EQ(restarted.restoredRows, 3001);
    EXPECT_EQ(restarted.takenFiles, 2);
    ASSERT_EQ(again.RowCount(), 3001);
    EXPECT_EQ(again.CellText(0, 1), Text("other"));
    for (int row = 1; row <= 3000; ++row) {
      ASSERT_EQ(again.CellText(3001 - row, 1), Text("reader-" + std::to_string(row))) << row;
    }
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{next.Path().filename().string()});
  }
}

// A disk that fills up while the window runs, frees, fills again, and a sync
// that fails: each change from working to failing is told, and each return
// to a file that holds the whole list again; the rows the file missed
// meanwhile are written as it catches up, so a crash after it all restores
// the very list, the export's count with it.
TEST(RecoveryFile, AFileThatFellBehindCatchesUpWhenWritingWorksAgain) {
  TempDirectory folder;
  FailingDisk disk;
  std::vector<FileError> told;
  std::vector<Shown> before;
  {
    ReportList list;
    RecoveryFile file;
    file.SetFileAccess(&disk);
    file.SetStatusReporter([&](FileError error) { told.push_back(error); });
    ASSERT_EQ(file.Start(list, folder.Path(), {}).failure, FileError::kNone);
    list.InsertIdIfNew("a", kSeen);
    list.InsertIdIfNew("b", kSeen);
    file.SyncIfWritten();
    EXPECT_TRUE(told.empty());

    disk.SetRoom(20);  // c's record is cut after 20 bytes
    list.InsertIdIfNew("c", kSeen);
    list.InsertIdIfNew("d");
    file.NoteExported(3);
    file.SyncIfWritten();
    EXPECT_EQ(told, std::vector<FileError>{FileError::kDiskFull});
    list.InsertIdIfNew("e", kSeen);
    file.SyncIfWritten();  // still full: nothing new to tell
    EXPECT_EQ(told.size(), 1u);

    disk.SetRoom(FailingDisk::kNoLimit);
    list.InsertIdIfNew("f", kSeen);
    file.SyncIfWritten();
    EXPECT_EQ(told, (std::vector<FileError>{FileError::kDiskFull, FileError::kNone}));

    disk.SetRoom(0);  // full again: told again
    list.InsertIdIfNew("g");
    file.SyncIfWritten();
    disk.SetRoom(FailingDisk::kNoLimit);
    file.SyncIfWritten();
    // A sync that fails: what was written since the last good one may be
    // lost, and is written again.
    list.InsertIdIfNew("h", kSeen);
    disk.SetSyncFails(true);
    file.SyncIfWritten();
    list.InsertIdIfNew("i", kSeen);
    disk.SetSyncFails(false);
    file.SyncIfWritten();
    EXPECT_EQ(told, (std::vector<FileError>{FileError::kDiskFull, FileError::kNone, FileError::kDiskFull,
                                            FileError::kNone, FileError::kOther, FileError::kNone}));
    before = Rows(list);
  }
  ReportList list;
  RecoveryFile next;
  const RecoveryFile::Started started = next.Start(list, folder.Path(), {});
  EXPECT_EQ(Rows(list), before);
  EXPECT_EQ(started.exportedRows, 3);
  EXPECT_TRUE(started.damaged);  // the cut record
}

// A full disk at start: the restore's rows are in the list but not yet in
// this window's file, so the old files stay, held, until it has caught up;
// or until the window lets the rows go (Discard), which takes them along.
TEST(RecoveryFile, AFullDiskAtStartKeepsTheOldFilesUntilTheRowsAreSafe) {
  for (const bool discard : {false, true}) {
    SCOPED_TRACE(discard ? "discarded while full" : "caught up");
    TempDirectory folder;
    Put(Old(folder, "1-1"), Row(1, "a") + Row(2, "bb") + ExportRecord(1));
    FailingDisk disk;
    disk.SetRoom(0);
    std::vector<FileError> told;
    std::vector<Shown> before;
    {
      ReportList list;
      RecoveryFile file;
      file.SetFileAccess(&disk);
      file.SetStatusReporter([&](FileError error) { told.push_back(error); });
      const RecoveryFile::Started started = file.Start(list, folder.Path(), {});
      EXPECT_EQ(started.failure, FileError::kDiskFull);
      EXPECT_EQ(started.restoredRows, 2);
      EXPECT_EQ(started.exportedRows, 1);
      EXPECT_EQ(started.takenFiles, 0);
      HeldFile probe;
      EXPECT_EQ(probe.Take(Old(folder, "1-1")), HeldFile::Outcome::kHeldElsewhere);
      list.InsertIdIfNew("ccc", kSeen);
      file.SyncIfWritten();
      EXPECT_TRUE(told.empty());  // Start's own failure is the caller's to tell
      if (discard) {
        file.Discard();
        EXPECT_TRUE(Names(folder.Path()).empty());
        continue;
      }
      disk.SetRoom(FailingDisk::kNoLimit);
      file.SyncIfWritten();
      EXPECT_EQ(told, std::vector<FileError>{FileError::kNone});
      EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{file.Path().filename().string()});
      before = Rows(list);
    }
    ReportList list;
    RecoveryFile next;
    const RecoveryFile::Started started = next.Start(list, folder.Path(), {});
    EXPECT_EQ(Rows(list), before);
    EXPECT_EQ(started.exportedRows, 1);
  }
}

// Rows keep coming from several threads while the disk fills and frees and
// syncs catch up on other threads: the file still ends up holding the list,
// in its order.
TEST(RecoveryFile, CatchingUpWhileRowsKeepComingKeepsTheListsOrder) {
  TempDirectory folder;
  FailingDisk disk;
  std::vector<Shown> before;
  {
    ReportList list;
    RecoveryFile file;
    file.SetFileAccess(&disk);
    ASSERT_EQ(file.Start(list, folder.Path(), {}).failure, FileError::kNone);
    std::atomic<bool> adding{true};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 3; ++thread) {
      threads.emplace_back([&, thread] {
        for (int row = 0; row < 3000; ++row) list.InsertIdIfNew(Text(std::to_string(thread) + "-" + std::to_string(row)), kSeen);
      });
    }
    threads.emplace_back([&] {
      while (adding) file.SyncIfWritten();
    });
    for (int round = 0; round < 200; ++round) {
      disk.SetRoom(round % 2 == 0 ? 100 : FailingDisk::kNoLimit);
      file.SyncIfWritten();
    }
    for (int thread = 0; thread < 3; ++thread) threads[thread].join();
    adding = false;
    threads.back().join();
    disk.SetRoom(FailingDisk::kNoLimit);
    for (int sync = 0; sync < 3; ++sync) file.SyncIfWritten();
    before = Rows(list);
    ASSERT_EQ(before.size(), 9000u);
  }
  ReportList list;
  RecoveryFile next;
  next.Start(list, folder.Path(), {});
  EXPECT_EQ(Rows(list), before);
}

// Catching up a long list takes several syncs, each writing a bounded part.
TEST(RecoveryFile, CatchingUpWritesABoundedPartPerSync) {
  TempDirectory folder;
  FailingDisk disk;
  std::vector<FileError> told;
  std::vector<Shown> before;
  {
    ReportList list;
    RecoveryFile file;
    file.SetFileAccess(&disk);
    file.SetStatusReporter([&](FileError error) { told.push_back(error); });
    ASSERT_EQ(file.Start(list, folder.Path(), {}).failure, FileError::kNone);
    disk.SetRoom(0);
    const std::size_t idBytes = 1 << 20;
    const int rows = static_cast<int>(2 * RecoveryFile::kMostCatchUpBytes / idBytes) + 4;
    for (int row = 0; row < rows; ++row) list.InsertIdIfNew(Text(std::string(idBytes, 'a' + row % 26) + std::to_string(row)));
    file.SyncIfWritten();
    disk.SetRoom(FailingDisk::kNoLimit);
    int syncs = 0;
    while (told.size() < 2 && syncs < 10) {
      file.SyncIfWritten();
      ++syncs;
    }
    EXPECT_EQ(told, (std::vector<FileError>{FileError::kDiskFull, FileError::kNone}));
    EXPECT_EQ(syncs, 3);
    before = Rows(list);
  }
  ReportList list;
  RecoveryFile next;
  next.Start(list, folder.Path(), {});
  EXPECT_EQ(Rows(list), before);
}

// Starts that were killed after writing their own file, before deleting the
// old ones, leave copies of the same rows behind. A restore holds each row
// once while it reads them: three copies take no more than one.
TEST(RecoveryFile, ARestoreHoldsEachRowOnceHoweverManyFilesHoldIt) {
  constexpr int kRows = 100000;
  std::string copy = recovery::StartRecord();
  for (int row = 1; row <= kRows; ++row) copy += Row(row, "copied-" + std::to_string(row));
  copy += ExportRecord(kRows / 2);
  const auto peakOfStart = [&](int copies) {
    TempDirectory folder;
    for (int file = 1; file <= copies; ++file) Put(Old(folder, std::to_string(file) + "-1"), copy);
    ReportList list;
    RecoveryFile file;
    const std::size_t before = heapHeld.load();
    heapPeak = before;
    const RecoveryFile::Started started = file.Start(list, folder.Path(), {});
    const std::size_t peak = heapPeak.load() - before;
    EXPECT_EQ(started.restoredRows, kRows);
    EXPECT_EQ(started.exportedRows, kRows / 2);
    EXPECT_EQ(started.takenFiles, copies);
    return peak;
  };
  const std::size_t one = peakOfStart(1);
  const std::size_t three = peakOfStart(3);
  std::printf("heap peak of a restore of %d rows: one copy %zu bytes, three copies %zu bytes\n", kRows, one, three);
  EXPECT_LT(three, one + one / 8);
}

#ifdef _WIN32
// A symbolic link by a recovery file's name is a reparse point: a start
// skips it, and neither reads nor deletes what it leads to.
TEST(RecoveryFile, ALinkByARecoveryFilesNameIsNeverFollowed) {
  TempDirectory folder;
  const fs::path target = folder.Path() / "elsewhere";
  Put(target, Row(1, "a"));
  const fs::path link = Old(folder, "1-1");
  const bool made = CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  const DWORD attributes = GetFileAttributesW(link.c_str());
  if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "this system made no symbolic link (Wine's CreateSymbolicLinkW makes none)";
  }
  ReportList list;
  RecoveryFile file;
  const RecoveryFile::Started started = file.Start(list, folder.Path(), {});
  EXPECT_EQ(started.restoredRows, 0);
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_EQ(ReadBytes(target), Row(1, "a"));
  EXPECT_NE(GetFileAttributesW(link.c_str()), INVALID_FILE_ATTRIBUTES);
}
#endif

TEST(RecoveryRecords, ReadBackAsWritten) {
  const std::string bytes = recovery::StartRecord() + RowRecord(7, std::string(300, 'x'), std::nullopt) +
                            RowRecord(8, "id", DateTime{65535, 12, 31, 23, 59, 59}) +
                            RowRecord(9, "big", DateTime{70000, 1, 1, 0, 0, 0}) + ExportRecord(8);
  std::size_t at = 0;
  std::vector<recovery::Row> rows;
  // One byte per read: records may straddle every read.
  const recovery::Contents contents = recovery::ReadRecords(
      [&](char* into, std::size_t) -> long long {
        if (at == bytes.size()) return 0;
        *into = bytes[at++];
        return 1;
      },
      [&](recovery::Row&& row) { rows.push_back(std::move(row)); });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (recovery::Row{7, std::string(300, 'x'), std::nullopt}));
  EXPECT_EQ(rows[1], (recovery::Row{8, "id", DateTime{65535, 12, 31, 23, 59, 59}}));
  EXPECT_EQ(rows[2], (recovery::Row{9, "big", std::nullopt}));  // a year too large to keep
  EXPECT_EQ(contents.exportedRows, 8u);
  EXPECT_FALSE(contents.damaged);
}

}  // namespace
}  // namespace idwatch
