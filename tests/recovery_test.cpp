// The recovery file: its records, and what a start takes back from the files
// a folder holds (whole, torn, garbage, several, held by a running program).
#include "state/recovery_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/held_file.h"
#include "state/recovery_records.h"
#include "state/report_list.h"
#include "tests/support/temp_directory.h"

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
#ifndef _WIN32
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

TEST(RecoveryRecords, ReadBackAsWritten) {
  const std::string bytes = recovery::StartRecord() + RowRecord(7, std::string(300, 'x'), std::nullopt) +
                            RowRecord(8, "id", DateTime{65535, 12, 31, 23, 59, 59}) +
                            RowRecord(9, "big", DateTime{70000, 1, 1, 0, 0, 0}) + ExportRecord(8);
  std::size_t at = 0;
  // One byte per read: records may straddle every read.
  const recovery::Contents contents = recovery::ReadRecords([&](char* into, std::size_t) -> long long {
    if (at == bytes.size()) return 0;
    *into = bytes[at++];
    return 1;
  });
  ASSERT_EQ(contents.rows.size(), 3u);
  EXPECT_EQ(contents.rows[0], (recovery::Row{7, std::string(300, 'x'), std::nullopt}));
  EXPECT_EQ(contents.rows[1], (recovery::Row{8, "id", DateTime{65535, 12, 31, 23, 59, 59}}));
  EXPECT_EQ(contents.rows[2], (recovery::Row{9, "big", std::nullopt}));  // a year too large to keep
  EXPECT_EQ(contents.exportedRows, 8u);
  EXPECT_FALSE(contents.damaged);
}

}  // namespace
}  // namespace idwatch
