// The window's recovery file (recovery_file.h).
#include "state/recovery_file.h"

#include <algorithm>
#include <string>
#include <unordered_set>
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

void RecoveryFile::SetFailureReporter(std::function<void(FileError)> reporter) {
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

  // The files nobody holds, read whole while held.
  std::vector<HeldFile> taken;
  std::vector<recovery::Contents> contents;
  for (const FilePath& path : EntriesNamed(where, kNamePrefix, kNameSuffix)) {
    if (path == ownPath) continue;
    HeldFile old;
    if (old.Take(path) != HeldFile::Outcome::kHeld) continue;
    contents.push_back(recovery::ReadRecords([&old](char* into, std::size_t size) { return old.Read(into, size); }));
    taken.push_back(std::move(old));
  }

  FileError error = FileError::kNone;
  bool kept = own.Append(recovery::StartRecord(), error);
  {
    std::lock_guard syncing(syncMutex_);
    std::lock_guard lock(mutex_);
    file_ = std::move(own);
    path_ = ownPath;
  }
  list_ = &list;
  list.SetRowSink(this);

  // The rows an export had written go in first, at the bottom, so that the
  // list's exported rows stay its bottom ones.
  for (const bool exportedPass : {true, false}) {
    for (const recovery::Contents& one : contents) {
      for (const recovery::Row& row : one.rows) {
        if ((row.caption <= one.exportedRows) != exportedPass) continue;
        if (!list.InsertIdIfNew(Text(row.id), row.firstSeen)) continue;
        ++started.restoredRows;
        if (exportedPass) ++started.exportedRows;
      }
    }
  }
  for (const recovery::Contents& one : contents) started.damaged = started.damaged || one.damaged || one.unreadable;
  if (started.exportedRows > 0) NoteExported(started.exportedRows);
  {
    std::lock_guard syncing(syncMutex_);
    std::lock_guard lock(mutex_);
    kept = kept && failure_ == FileError::kNone && file_.Sync(error);
    if (!kept && failure_ == FileError::kNone) NoteFailure(error);
  }
  // The old files go only once their rows are safe in this one.
  for (HeldFile& old : taken) {
    if (kept) {
      old.CloseAndDelete();
      ++started.takenFiles;
    } else {
      old.Close();
    }
  }
  ReportFailure();
  return started;
}

void RecoveryFile::RowAdded(std::uint32_t caption, std::string_view id, const std::optional<DateTime>& firstSeen) {
  const std::string record = recovery::RowRecord(caption, id, firstSeen);
  std::lock_guard lock(mutex_);
  if (!file_.IsOpen()) return;
  FileError error = FileError::kNone;
  if (record.empty() || !file_.Append(record, error)) {
    NoteFailure(record.empty() ? FileError::kOther : error);
    return;
  }
  written_.store(true, std::memory_order_relaxed);
}

void RecoveryFile::NoteExported(int rows) {
  {
    std::lock_guard lock(mutex_);
    if (!file_.IsOpen()) return;
    FileError error = FileError::kNone;
    if (!file_.Append(recovery::ExportRecord(static_cast<std::uint32_t>(std::max(rows, 0))), error)) {
      NoteFailure(error);
    } else {
      written_.store(true, std::memory_order_relaxed);
    }
  }
  ReportFailure();
}

void RecoveryFile::SyncIfWritten() {
  if (written_.exchange(false, std::memory_order_relaxed)) {
    std::lock_guard syncing(syncMutex_);
    // The file is neither opened nor closed while syncMutex_ is held, and
    // RowAdded's appends under mutex_ only read its descriptor: they may go
    // on meanwhile.
    FileError error = FileError::kNone;
    if (!file_.Sync(error)) {
      std::lock_guard lock(mutex_);
      NoteFailure(error);
    }
  }
  ReportFailure();
}

void RecoveryFile::Discard() {
  std::lock_guard syncing(syncMutex_);
  std::lock_guard lock(mutex_);
  file_.CloseAndDelete();
  path_.clear();
}

FilePath RecoveryFile::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void RecoveryFile::NoteFailure(FileError error) {
  if (failure_ == FileError::kNone && !reported_) failure_ = error == FileError::kNone ? FileError::kOther : error;
}

void RecoveryFile::ReportFailure() {
  std::function<void(FileError)> reporter;
  FileError failure = FileError::kNone;
  {
    std::lock_guard lock(mutex_);
    if (failure_ == FileError::kNone || reported_) return;
    failure = std::exchange(failure_, FileError::kNone);
    reported_ = true;
    reporter = reporter_;
  }
  if (reporter) reporter(failure);
}

}  // namespace idwatch
