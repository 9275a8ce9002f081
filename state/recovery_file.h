#pragma once
// RecoveryFile: the window's rows kept on disk as they are collected, so
// that a crash, a kill, a power cut or a failed export at the session's end
// loses nothing. One file per running window, in the export's directory
// (else the documents folder), named "idwatch-recovery-<pid>-<n>.dat", held
// (base/held_file.h) while the window runs. Its records are those of
// recovery_records.h: every row as the list adds it, every written export.
//
// At start the window takes every such file in its directory that no
// running program holds, puts their rows back into its list, writes them into
// its own file, and only then deletes them. When the window closes with
// nothing unexported, or the user chooses not to export, its file is
// deleted; otherwise it stays for the next start.
//
// Threads: RowAdded runs on whichever thread adds a row, with the list
// locked; SyncIfWritten on the workers; the rest on the user-interface
// thread. Every member is safe from any thread. A RecoveryFile that was never
// started does nothing at all.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/date_time.h"
#include "base/files.h"
#include "base/held_file.h"
#include "state/report_list.h"

namespace idwatch {

class RecoveryFile final : public ReportList::RowSink {
 public:
  static constexpr std::string_view kNamePrefix = "idwatch-recovery-";
  static constexpr std::string_view kNameSuffix = ".dat";

  // What Start did.
  struct Started {
    FileError failure = FileError::kNone;  // no file could be made: rows are not kept
    int restoredRows = 0;                  // rows put back into the list
    int exportedRows = 0;                  // of them, the rows an export had written: the bottom ones
    int takenFiles = 0;                    // the files they came from, now deleted
    bool damaged = false;                  // some of those files' bytes could not be read
  };

  RecoveryFile() = default;
  ~RecoveryFile() override;
  RecoveryFile(const RecoveryFile&) = delete;
  RecoveryFile& operator=(const RecoveryFile&) = delete;

  // Makes this window's file in `directory`, or, where no file can be made
  // there, in `fallback` (when not empty); takes the files of that directory
  // that nobody holds and puts their rows into `list` (which should be empty):
  // first the rows any export had written, then the others, each file's in
  // their order, each ID once, numbered from 1 at the bottom, with their
  // 时间. From then on every row the list adds goes into the file at once.
  // The taken files are deleted once their rows are in this window's file.
  // Call once, on the user-interface thread, before any worker runs.
  Started Start(ReportList& list, const FilePath& directory, const FilePath& fallback);

  // Called when a write fails for the first time (a full disk): once, on
  // the thread that syncs (see SyncIfWritten) or records an export, never
  // with the list locked. Set before Start.
  void SetFailureReporter(std::function<void(FileError)> reporter);

  // The list's sink: appends the row with one write.
  void RowAdded(std::uint32_t caption, std::string_view id, const std::optional<DateTime>& firstSeen) override;
  // Records that an export wrote a file with the list's first `rows` rows.
  void NoteExported(int rows);
  // When rows were written since the last sync, syncs the file to the disk,
  // so a power cut loses at most what came since. Each collection cycle
  // calls it once at its end; it reports a pending failure.
  void SyncIfWritten();
  // Deletes the file: the user's choice, or nothing is left unexported.
  // Rows added later are not kept.
  void Discard();
  // The file's path; empty before Start or once no file is kept.
  FilePath Path() const;

 private:
  void NoteFailure(FileError error);  // with mutex_ held
  void ReportFailure();               // without it

  ReportList* list_ = nullptr;
  // Held while the file is synced, and while it is opened or closed. Not
  // mutex_: a sync may take long, and RowAdded, which runs with the list
  // locked, must not wait for it (the window reads the list meanwhile).
  // Taken before mutex_ where both are.
  std::mutex syncMutex_;
  mutable std::mutex mutex_;  // file_'s writes, path_, failure_, reported_, reporter_
  HeldFile file_;
  FilePath path_;
  std::atomic<bool> written_{false};
  FileError failure_ = FileError::kNone;  // the first failed write, until reported
  bool reported_ = false;                 // a failure has been reported: never again
  std::function<void(FileError)> reporter_;
};

}  // namespace idwatch
