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

int RunPace::Refused(std::uint64_t run, Instant cycleStart) {
  using std::chrono::milliseconds;
  std::lock_guard lock(mutex_);
  if (run != run_) return 0;
  const milliseconds period(periodMs_);
  // Doubling stops at the longest back-off, so the shift never overflows.
  milliseconds length = std::max<milliseconds>(kLeastBackOff, period);
  for (int doubled = 0; doubled < refusedInARow_ && length < kLongestBackOff; ++doubled) length *= 2;
  length = std::min<milliseconds>(length, kLongestBackOff);
  // Ticks come once a period from the cycle's start: the first one at or
  // after the end runs the retry, so that is when the back-off ends.
  if (period.count() > 0) length = (length + period - milliseconds(1)) / period * period;
  ++refusedInARow_;
  resumeAt_ = cycleStart + length;
  backingOff_ = true;
  return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(length).count());
}

bool RunPace::BackingOff(Instant now) const {
  using std::chrono::milliseconds;
  std::lock_guard lock(mutex_);
  const milliseconds slack = std::min<milliseconds>(std::chrono::seconds(1), milliseconds(periodMs_ / 2));
  return backingOff_ && now + slack < resumeAt_;
}

}  // namespace idwatch
