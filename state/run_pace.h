#pragma once
// RunPace: which source a run's cycles ask first, and the back-off after the
// service refused. The thread list has two sources: the web page, which every
// run asks first, and the mobile client's thread list. A cycle asks the source
// that last gave a usable answer in this run; when every source a cycle asked
// refused (a verification page, a 403 or 429, the client list's error page),
// the run backs off: ticks start no cycle until the back-off has passed. It
// lasts max(period, 30 s), doubling with each further refused cycle up to
// 15 minutes; a usable answer ends it, and so do 停止 and a new 检测.
//
// The retry comes when the title says: the back-off is counted from the
// start of the refused cycle, which a tick (or 检测) started, and is
// rounded up to a whole number of periods, so it ends on a tick; the tick
// that comes then runs the retry, even when it comes a little before the
// end by the clock (a timer's own jitter, the worker's start measured just
// after its tick). The wait from the refusal to the retry is the length
// told, less the time the cycle took.
//
// Any thread: the handlers start and stop runs and ask whether to skip a tick
// on the user-interface thread; workers report their answers. Each run has a
// number, and a worker reports with the number of the run that started it,
// so a cycle of an earlier run that ends late changes nothing of the new one.

#include <chrono>
#include <cstdint>
#include <mutex>

namespace idwatch {

enum class Source { kWebPage, kClientList };

class RunPace {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  static constexpr std::chrono::seconds kLeastBackOff{30};
  static constexpr std::chrono::seconds kLongestBackOff{15 * 60};

  RunPace() = default;
  RunPace(const RunPace&) = delete;
  RunPace& operator=(const RunPace&) = delete;

  // A new run whose timer ticks every `periodMs` milliseconds: the web page
  // first, no back-off. Returns the run's number.
  std::uint64_t StartRun(int periodMs);
  // 停止: the run ends, and with it any back-off.
  void StopRun();
  // The number of the latest run started (0 before the first).
  std::uint64_t CurrentRun() const;

  // The source a cycle asks first: the one that last answered usably in the
  // current run, the web page until one did.
  Source FirstSource() const;

  // A cycle of run `run` got a usable answer from `source`: the source is
  // asked first from now on, and any back-off ends.
  void Usable(std::uint64_t run, Source source);

  // Every source a cycle of run `run`, started at `cycleStart`, asked
  // refused: the back-off starts, or doubles, counted from `cycleStart`.
  // Returns its length in whole seconds (a part of a second counts as a
  // whole one); 0 when `run` is not the current run (nothing changes then).
  int Refused(std::uint64_t run, Instant cycleStart);

  // Whether a tick at `now` falls into the back-off, and so starts nothing:
  // a tick before its end by more than the slack (a second, or half a
  // period when that is shorter, so no earlier tick ever slips through).
  bool BackingOff(Instant now) const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t run_ = 0;
  int periodMs_ = 0;
  Source first_ = Source::kWebPage;
  int refusedInARow_ = 0;
  Instant resumeAt_{};  // no back-off while at or before the epoch
  bool backingOff_ = false;
};

}  // namespace idwatch
