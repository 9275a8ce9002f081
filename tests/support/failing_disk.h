#pragma once
// FailingDisk: the recovery file's file operations (RecoveryFile::FileAccess)
// on the real held files, failing the way a disk fails when a test says so:
// - reads of a file whose name ends as told fail (as after a bad sector or a
//   dropped network share) once that many bytes of it were read in one pass
//   through it;
// - appends fail with "disk full" once the room left is used up, after
//   writing what fits (a record cut short, as on a full disk);
// - syncs fail with an I/O error while told to.
// Any thread.

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/held_file.h"
#include "state/recovery_file.h"

namespace idwatch {

class FailingDisk final : public RecoveryFile::FileAccess {
 public:
  static constexpr long long kNoLimit = -1;

  // Reads of the files whose names end with `nameEnd` fail once `after`
  // bytes were read since the pass began; kNoLimit ends that.
  void FailReadsOf(const std::string& nameEnd, long long after) {
    std::lock_guard lock(mutex_);
    readFailsIn_ = nameEnd;
    readFailsAfter_ = after;
  }
  // The bytes appends may still write: 0 is a full disk; kNoLimit frees it.
  void SetRoom(long long bytes) { room_ = bytes; }
  void SetSyncFails(bool fails) { syncFails_ = fails; }
  int ReadsFailed() const { return readsFailed_; }

  long long Read(HeldFile& file, char* into, std::size_t size) override {
    std::lock_guard lock(mutex_);
    const std::string name = file.Path().filename().string();
    long long& done = readInPass_[&file];
    const bool failing = readFailsAfter_ != kNoLimit && !readFailsIn_.empty() && name.ends_with(readFailsIn_);
    if (failing && done >= readFailsAfter_) {
      done = 0;  // the reader stops here; a next pass starts from the top
      ++readsFailed_;
      return -1;
    }
    if (failing) size = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(size), readFailsAfter_ - done));
    const long long got = file.Read(into, size);
    done = got > 0 ? done + got : 0;
    return got;
  }

  bool Append(HeldFile& file, std::string_view bytes, FileError& error) override {
    std::lock_guard lock(mutex_);
    const long long room = room_;
    if (room == kNoLimit || static_cast<long long>(bytes.size()) <= room) {
      if (room != kNoLimit) room_ = room - static_cast<long long>(bytes.size());
      return file.Append(bytes, error);
    }
    if (room > 0) file.Append(bytes.substr(0, static_cast<std::size_t>(room)), error);
    room_ = 0;
    error = FileError::kDiskFull;
    return false;
  }

  bool Sync(HeldFile& file, FileError& error) override {
    if (syncFails_) {
      error = FileError::kOther;
      return false;
    }
    return file.Sync(error);
  }

 private:
  std::mutex mutex_;
  std::string readFailsIn_;
  long long readFailsAfter_ = kNoLimit;
  std::map<const HeldFile*, long long> readInPass_;
  std::atomic<long long> room_{kNoLimit};
  std::atomic<bool> syncFails_{false};
  std::atomic<int> readsFailed_{0};
};

}  // namespace idwatch
