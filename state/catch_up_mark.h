#pragma once
// CatchUpMark: how far a run has read the client thread list. The mark is the
// newest reply time (Unix seconds, as the list gives it) among the unpinned
// threads the run has read, for the forum name it read them for. A cycle
// whose first page is all newer than the mark has fallen behind and reads on,
// page by page, down to it (collect_cycle.h).
//
// A mark belongs to one run and one forum name: a new run, or a cycle for
// another name (the forum name is read anew every cycle), has none until it
// sets one. It only moves forward.
//
// Any thread: cycles of one run may overlap, and each reads the mark before
// it asks and moves it when it has read.

#include <cstdint>
#include <mutex>
#include <optional>

#include "base/text.h"

namespace idwatch {

class CatchUpMark {
 public:
  CatchUpMark() = default;
  CatchUpMark(const CatchUpMark&) = delete;
  CatchUpMark& operator=(const CatchUpMark&) = delete;

  // The mark of run `run` (RunPace's number) for `forumName`; none when
  // that run has not set one for that name.
  std::optional<std::int64_t> Get(std::uint64_t run, const Text& forumName) const;

  // Run `run` has read `forumName`'s threads up to `time`: the mark moves
  // there when it is newer than the run's mark for that name. A later run,
  // or another name, replaces the mark kept; a cycle of an earlier run than
  // the one that set it changes nothing.
  void MoveTo(std::uint64_t run, const Text& forumName, std::int64_t time);

 private:
  mutable std::mutex mutex_;
  bool set_ = false;
  std::uint64_t run_ = 0;
  Text forumName_;
  std::int64_t time_ = 0;
};

}  // namespace idwatch
