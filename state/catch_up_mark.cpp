#include "state/catch_up_mark.h"

namespace idwatch {

std::optional<std::int64_t> CatchUpMark::Get(std::uint64_t run, const Text& forumName) const {
  std::lock_guard lock(mutex_);
  if (!set_ || run != run_ || forumName != forumName_) return std::nullopt;
  return time_;
}

void CatchUpMark::MoveTo(std::uint64_t run, const Text& forumName, std::int64_t time) {
  std::lock_guard lock(mutex_);
  if (set_ && run < run_) return;
  if (set_ && run == run_ && forumName == forumName_) {
    if (time > time_) time_ = time;
    return;
  }
  set_ = true;
  run_ = run;
  forumName_ = forumName;
  time_ = time;
}

}  // namespace idwatch
