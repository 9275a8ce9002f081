// The window's recovery file (recovery_file.h).
#include "state/recovery_file.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "base/text.h"
#include "state/recovery_records.h"

namespace idwatch {
namespace {

// Names tried in one directory before it counts as taking no file.
constexpr int kMostNames = 1000;
// Catching up copies the missed rows out of the list in batches this large,
// so the list (and the window reading it) waits only briefly.
constexpr int kCatchUpBatchRows = 4096;
constexpr std::size_t kCatchUpBatchBytes = std::size_t{256} << 10;

long long ProcessNumber() {
#ifdef _WIN32
  return _getpid();
#else
  return getpid();
#endif
}

// Makes a new held file in `directory`: kHeld, or kFailed with the reason.
HeldFile::Outcome CreateIn(const FilePath& directory, HeldFile& file, FilePath& path, FileError& error) {
  for (int number = 1; number <= kMostNames; ++number) {
    std::string name(RecoveryFile::kNamePrefix);
    name += std::to_string(ProcessNumber()) + "-" + std::to_string(number);
    name += RecoveryFile::kNameSuffix;
    path = directory / FilePath(name);
    const HeldFile::Outcome outcome = file.Create(path, error);
    if (outcome != HeldFile::Outcome::kExists) return outcome;
  }
  error = FileError::kOther;
  return HeldFile::Outcome::kFailed;
}

}  // namespace

RecoveryFile::~RecoveryFile() {
  if (list_) list_->SetRowSink(nullptr);
}

void RecoveryFile::SetFileAccess(FileAccess* access) { access_ = access ? access : &ownAccess_; }

void RecoveryFile::SetStatusReporter(std::function<void(FileError)> reporter) {
  std::lock_guard lock(mutex_);
  reporter_ = std::move(reporter);
}

RecoveryFile::Started RecoveryFile::Start(ReportList& list, const FilePath& directory, const FilePath& fallback) {
  Started started;
  HeldFile own;
  FilePath ownPath;
  FilePath where = directory;
  HeldFile::Outcome made = directory.empty() ? HeldFile::Outcome::kFailed : CreateIn(directory, own, ownPath, started.failure);
  if (made != HeldFile::Outcome::kHeld && !fallback.empty()) {
    FileError fallbackFailure = FileError::kNone;
    if (CreateIn(fallback, own, ownPath, fallbackFailure) == HeldFile::Outcome::kHeld) {
      made = HeldFile::Outcome::kHeld;
      where = fallback;
    }
  }
  if (made != HeldFile::Outcome::kHeld) {
    if (started.failure == FileError::kNone) started.failure = FileError::kOther;
    return started;  // nothing is kept, and the old files stay where they are
  }
  started.failure = FileError::kNone;

  // The files nobody holds, each read once through to learn its export mark
  // (and whether it reads to its end). Their rows are read again below, one
  // pass for the exported rows and one for the others, straight into the
  // list: however many files hold the same rows, each is held once.
  struct Old {
    HeldFile file;
    recovery::Contents contents;
  };
  std::vector<Old> old;
  const auto reader = [this](HeldFile& file) {
    return [this, &file](char* into, std::size_t size) { return access_->Read(file, into, size); };
  };
  for (const FilePath& path : EntriesNamed(where, kNamePrefix, kNameSuffix)) {
    if (path == ownPath) continue;
    HeldFile taken;
    if (taken.Take(path) != HeldFile::Outcome::kHeld) continue;
    Old& one = old.emplace_back();
    one.file = std::move(taken);
    one.contents = recovery::ReadRecords(reader(one.file));
  }

  {
    std::lock_guard syncing(syncMutex_);
    std::lock_guard lock(mutex_);
    file_ = std::move(own);
    path_ = ownPath;
    FileError error = FileError::kNone;
    if (!access_->Append(file_, recovery::StartRecord(), error)) FallBehind(error, false);
  }
  list_ = &list;
  list.SetRowSink(this);

  // The rows an export had written go in first, at the bottom, so that the
  // list's exported rows stay its bottom ones.
  for (const bool exportedPass : {true, false}) {
    for (Old& one : old) {
      const std::uint32_t exported = one.contents.exportedRows;
      if (exportedPass && exported == 0) continue;
      if (!one.file.Rewind()) {
        one.contents.unreadable = true;
        continue;
      }
      const recovery::Contents again = recovery::ReadRecords(reader(one.file), [&](recovery::Row&& row) {
        if ((row.caption <= exported) != exportedPass) return;
        if (!list.InsertIdIfNew(Text(row.id), row.firstSeen)) return;
        ++started.restoredRows;
        if (exportedPass) ++started.exportedRows;
      });
      one.contents.unreadable = one.contents.unreadable || again.unreadable;
    }
  }
  for (const Old& one : old) {
    started.damaged = started.damaged || one.contents.damaged;
    started.readError = started.readError || one.contents.unreadable;
  }

  bool kept = false;
  {
    std::lock_guard syncing(syncMutex_);
    std::lock_guard lock(mutex_);
    if (started.exportedRows > 0) NoteExportedLocked(started.exportedRows);
    FileError error = FileError::kNone;
    if (!behind_) {
      const std::uint64_t upTo = rowsWritten_;
      if (access_->Sync(file_, error)) {
        rowsSynced_ = upTo;
        written_.store(false, std::memory_order_relaxed);
      } else {
        FallBehind(error, true);
      }
    }
    kept = !behind_;
    // The caller tells this failure together with what was restored.
    if (!kept) started.failure = toTell_.value_or(FileError::kOther);
    toTell_.reset();
  }
  std::lock_guard syncing(syncMutex_);
  for (Old& one : old) {
    if (one.contents.unreadable) {
      one.file.Close();  // never deleted: its unread part may read on the next start
    } else if (kept) {
      one.file.CloseAndDelete();
      ++started.takenFiles;
    } else {
      oldFiles_.push_back(std::move(one.file));  // deleted once this file has caught up
    }
  }
  return started;
}

void RecoveryFile::RowAdded(std::uint32_t caption, std::string_view id, const std::optional<DateTime>& firstSeen) {
  const std::string record = recovery::RowRecord(caption, id, firstSeen);
  std::lock_guard lock(mutex_);
  if (!file_.IsOpen()) return;
  ++rowsAdded_;
  if (behind_) return;  // catching up writes it, in its turn
  FileError error = FileError::kNone;
  if (record.empty() || !access_->Append(file_, record, error)) {
    FallBehind(record.empty() ? FileError::kOther : error, false);
    return;
  }
  rowsWritten_ = rowsAdded_;
  written_.store(true, std::memory_order_relaxed);
}

void RecoveryFile::NoteExported(int rows) {
  // A failure met here is told by the next sync, after the cycle's title:
  // the export's own title stays in view meanwhile, and rows can only come
  // through a cycle.
  std::lock_guard lock(mutex_);
  if (!file_.IsOpen()) return;
  NoteExportedLocked(rows);
}

void RecoveryFile::NoteExportedLocked(int rows) {
  exported_ = static_cast<std::uint32_t>(std::max(rows, 0));
  exportOwed_ = true;
  if (behind_) return;
  FileError error = FileError::kNone;
  if (!access_->Append(file_, recovery::ExportRecord(exported_), error)) {
    FallBehind(error, false);
    return;
  }
  exportOwed_ = false;
  written_.store(true, std::memory_order_relaxed);
}

void RecoveryFile::SyncIfWritten() {
  // Catching up takes the list's lock, so it runs before syncMutex_ is taken.
  const bool caughtUp = CatchUp();
  {
    std::lock_guard syncing(syncMutex_);
    if (written_.exchange(false, std::memory_order_relaxed) || caughtUp) {
      std::uint64_t upTo = 0;
      {
        std::lock_guard lock(mutex_);
        upTo = rowsWritten_;
      }
      // The file is neither opened nor closed while syncMutex_ is held, and
      // RowAdded's appends under mutex_ only read its descriptor: they may go
      // on meanwhile.
      FileError error = FileError::kNone;
      const bool synced = !file_.IsOpen() || access_->Sync(file_, error);
      bool whole = false;
      {
        std::lock_guard lock(mutex_);
        if (!synced) {
          FallBehind(error, true);
        } else {
          rowsSynced_ = std::max(rowsSynced_, upTo);
          whole = !behind_;
          if (whole && toldFailing_) {
            toldFailing_ = false;
            toTell_ = FileError::kNone;
          }
        }
      }
      // The old files' rows are on the disk here now.
      if (whole) {
        for (HeldFile& file : oldFiles_) file.CloseAndDelete();
        oldFiles_.clear();
      }
    }
  }
  Tell();
}

bool RecoveryFile::CatchUp() {
  std::size_t budget = kMostCatchUpBytes;
  for (;;) {
    std::uint64_t from = 0;
    {
      std::lock_guard lock(mutex_);
      if (!behind_ || !file_.IsOpen() || list_ == nullptr) return false;
      from = rowsWritten_;
    }
    // Copied out with the list locked and no lock of this file held (the
    // list's sink takes them the other way round), written with the list free.
    const std::vector<ReportList::AddedRow> rows =
        list_->RowsFromBottom(static_cast<int>(std::min<std::uint64_t>(from, INT_MAX)), kCatchUpBatchRows,
                              kCatchUpBatchBytes);
    std::string records;
    // A row too long for a record (none is) has no record to write.
    for (const ReportList::AddedRow& row : rows) records += recovery::RowRecord(row.caption, row.id, row.firstSeen);
    std::lock_guard lock(mutex_);
    // Another worker's sync caught up meanwhile, or a failed sync set the
    // file back: nothing to write, or copy again.
    if (!behind_ || !file_.IsOpen()) return false;
    if (rowsWritten_ != from) continue;
    FileError error = FileError::kNone;
    if (rows.empty()) {
      // A row added since the copy waits for the next round; with none, the
      // file holds the list, and the export's record follows.
      if (rowsWritten_ < rowsAdded_) continue;
      if (exportOwed_) {
        if (!access_->Append(file_, recovery::ExportRecord(exported_), error)) return false;
        exportOwed_ = false;
      }
      behind_ = false;
      written_.store(true, std::memory_order_relaxed);
      return true;
    }
    // A failure here is the one already told: the file stays behind.
    if (!records.empty() && !access_->Append(file_, records, error)) return false;
    rowsWritten_ = from + rows.size();
    written_.store(true, std::memory_order_relaxed);
    if (records.size() >= budget) return false;
    budget -= records.size();
  }
}

void RecoveryFile::Discard() {
  std::lock_guard syncing(syncMutex_);
  std::lock_guard lock(mutex_);
  file_.CloseAndDelete();
  path_.clear();
  for (HeldFile& file : oldFiles_) file.CloseAndDelete();
  oldFiles_.clear();
}

FilePath RecoveryFile::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void RecoveryFile::FallBehind(FileError error, bool lostSinceSync) {
  if (lostSinceSync) {
    rowsWritten_ = std::min(rowsWritten_, rowsSynced_);
    if (exported_ > 0) exportOwed_ = true;
  }
  if (behind_) return;
  behind_ = true;
  if (!toldFailing_) {
    toldFailing_ = true;
    toTell_ = error == FileError::kNone ? FileError::kOther : error;
  }
}

void RecoveryFile::Tell() {
  std::function<void(FileError)> reporter;
  FileError what = FileError::kNone;
  {
    std::lock_guard lock(mutex_);
    if (!toTell_) return;
    what = *std::exchange(toTell_, std::nullopt);
    reporter = reporter_;
  }
  if (reporter) reporter(what);
}

}  // namespace idwatch
