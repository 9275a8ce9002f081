#include "state/run_pace.h"

#include <algorithm>

namespace idwatch {

std::uint64_t RunPace::StartRun(int periodMs) {
  std::lock_guard lock(mutex_);
  ++run_;
  periodMs_ = std::max(periodMs, 0);
  first_ = Source::kWebPage;
  refusedInARow_ = 0;
  backingOff_ = false;
  return run_;
}

void RunPace::StopRun() {
  std::lock_guard lock(mutex_);
  // Cycles still running report to a run that is no longer current.
  ++run_;
  refusedInARow_ = 0;
  backingOff_ = false;
}

std::uint64_t RunPace::CurrentRun() const {
  std::lock_guard lock(mutex_);
  return run_;
}

Source RunPace::FirstSource() const {
  std::lock_guard lock(mutex_);
  return first_;
}

void RunPace::Usable(std::uint64_t run, Source source) {
  std::lock_guard lock(mutex_);
  if (run != run_) return;
  first_ = source;
  refusedInARow_ = 0;
  backingOff_ = false;
}

int RunPace::Refused(std::uint64_t run, Instant now) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  std::lock_guard lock(mutex_);
  if (run != run_) return 0;
  // Doubling stops at the longest back-off, so the shift never overflows.
  seconds length = std::max<seconds>(kLeastBackOff, std::chrono::ceil<seconds>(milliseconds(periodMs_)));
  for (int doubled = 0; doubled < refusedInARow_ && length < kLongestBackOff; ++doubled) length *= 2;
  length = std::min(length, kLongestBackOff);
  ++refusedInARow_;
  resumeAt_ = now + length;
  backingOff_ = true;
  return static_cast<int>(length.count());
}

bool RunPace::BackingOff(Instant now) const {
  std::lock_guard lock(mutex_);
  return backingOff_ && now < resumeAt_;
}

}  // namespace idwatch
