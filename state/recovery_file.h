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
// its own file, and only then deletes them. A file that could not be read to
// its end (a read error, not a torn record) is never deleted: the next start
// reads it again. When the window closes with nothing unexported, or the
// user chooses not to export, its file is deleted; otherwise it stays for
// the next start.
//
// Writing may fail (a full disk). The file then falls behind: rows still go
// into the list, and each sync (once per cycle) tries to write what the file
// missed, in the list's order, until it holds the whole list again. Each
// change from working to failing, and back, is told (SetStatusReporter).
//
// Threads: RowAdded runs on whichever thread adds a row, with the list
// locked; SyncIfWritten on the workers; the rest on the user-interface
// thread. Every member is safe from any thread. A RecoveryFile that was never
// started does nothing at all.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/date_time.h"
#include "base/files.h"
#include "base/held_file.h"
#include "state/report_list.h"

namespace idwatch {

class RecoveryFile final : public ReportList::RowSink {
 public:
  static constexpr std::string_view kNamePrefix = "idwatch-recovery-";
  static constexpr std::string_view kNameSuffix = ".dat";
  // A sync of a file that fell behind writes at most this many bytes of the
  // rows it missed; the next sync goes on from there. Keeps one cycle's
  // worker from writing a huge list in one go.
  static constexpr std::size_t kMostCatchUpBytes = std::size_t{8} << 20;

  // What Start did.
  struct Started {
    // This window's rows are not kept on disk: no file could be made (then
    // none ever is), or writing it failed (then it catches up once writing
    // works again, see SyncIfWritten).
    FileError failure = FileError::kNone;
    int restoredRows = 0;    // rows put back into the list
    int exportedRows = 0;    // of them, the rows an export had written: the bottom ones
    int takenFiles = 0;      // the files they came from, now deleted
    bool damaged = false;    // some of those files' bytes were no whole record: skipped
    bool readError = false;  // a file could not be read to its end: it stays, for the next start
  };

  // The file operations the recovery file makes, so that a unit test can
  // make them fail as a disk does. The program uses these, which act on
  // the held files themselves. Calls may come from several threads.
  class FileAccess {
   public:
    virtual ~FileAccess() = default;
    virtual long long Read(HeldFile& file, char* into, std::size_t size) { return file.Read(into, size); }
    virtual bool Append(HeldFile& file, std::string_view bytes, FileError& error) {
      return file.Append(bytes, error);
    }
    virtual bool Sync(HeldFile& file, FileError& error) { return file.Sync(error); }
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
  // The taken files are deleted once their rows are on the disk in this
  // window's file (at once, or when it has caught up); a file that could not
  // be read to its end is left where it is. However many files hold the same
  // rows, each row is held once while they are read: in the list.
  // Call once, on the user-interface thread, before any worker runs.
  Started Start(ReportList& list, const FilePath& directory, const FilePath& fallback);

  // Replaces the file operations (nullptr: the held files' own). Before
  // Start; `access` must outlive this object.
  void SetFileAccess(FileAccess* access);

  // Told each time writing the file goes from working to failing, with the
  // reason, and each time it works again and the file holds the whole list
  // once more, with FileError::kNone. Not told what Start returns. Called by
  // SyncIfWritten, on its thread, never with the list locked (a failure met
  // by RowAdded or NoteExported is told by the next sync). Set before Start.
  void SetStatusReporter(std::function<void(FileError)> reporter);

  // The list's sink: appends the row with one write (nothing while the file
  // is behind: catching up writes it).
  void RowAdded(std::uint32_t caption, std::string_view id, const std::optional<DateTime>& firstSeen) override;
  // Records that an export wrote a file with the list's first `rows` rows
  // (nothing while the file is behind: catching up writes it).
  void NoteExported(int rows);
  // Each collection cycle calls it once at its end. When the file is behind,
  // first writes the rows it missed (at most kMostCatchUpBytes), then the
  // latest export's record. When anything was written since the last sync,
  // syncs the file to the disk, so a power cut loses at most what came
  // since; a failed sync counts the rows since the last good one as missed.
  // Tells what changed.
  void SyncIfWritten();
  // Deletes the file, and the old files whose rows it was still to take:
  // the user's choice, or nothing is left unexported. Rows added later are
  // not kept.
  void Discard();
  // The file's path; empty before Start or once no file is kept.
  FilePath Path() const;

 private:
  // With mutex_ held. Writing failed: the file is behind from here on;
  // `lostSinceSync` when the rows written since the last good sync may not
  // be on the disk.
  void FallBehind(FileError error, bool lostSinceSync);
  // With mutex_ held: the export's record, or the note that it is owed.
  void NoteExportedLocked(int rows);
  // Without any lock of this file: it takes the list's. Writes what the
  // file missed, up to the bound; true when it now holds every row again
  // (and is to be synced).
  bool CatchUp();
  // Without any lock: tells the reporter what is to be told.
  void Tell();

  ReportList* list_ = nullptr;
  FileAccess ownAccess_;
  FileAccess* access_ = &ownAccess_;
  // Held while the file is synced, and while it is opened or closed. Not
  // mutex_: a sync may take long, and RowAdded, which runs with the list
  // locked, must not wait for it (the window reads the list meanwhile).
  // Taken before mutex_ where both are. The list's lock is taken before
  // mutex_ (RowAdded) and never while holding either (CatchUp).
  std::mutex syncMutex_;
  std::vector<HeldFile> oldFiles_;  // taken at start, deleted once caught up; guarded by syncMutex_
  mutable std::mutex mutex_;        // the file's writes, and everything below
  HeldFile file_;
  FilePath path_;
  std::atomic<bool> written_{false};
  std::uint64_t rowsAdded_ = 0;    // rows the list handed over, in order
  std::uint64_t rowsWritten_ = 0;  // the file holds the first this many of them, in their order
  std::uint64_t rowsSynced_ = 0;   // and this many of those are on the disk
  bool behind_ = false;            // rows reach the file only by catching up
  std::uint32_t exported_ = 0;     // the latest export's count of rows
  bool exportOwed_ = false;        // the file lacks the latest export's record
  bool toldFailing_ = false;       // the latest thing told (or returned by Start) is a failure
  std::optional<FileError> toTell_;
  std::function<void(FileError)> reporter_;
};

}  // namespace idwatch
