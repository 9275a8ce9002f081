#pragma once
// What the window and its workers share. Every worker holds the state by
// std::shared_ptr, so closing the window while workers run destroys nothing
// they use. Workers never touch the window itself.

#include <chrono>
#include <functional>

#include "base/byte_set.h"
#include "base/date_time.h"
#include "base/text.h"
#include "state/catch_up_mark.h"
#include "state/fetch.h"
#include "state/latest_event.h"
#include "state/page_text.h"
#include "state/recovery_file.h"
#include "state/report_list.h"
#include "state/run_pace.h"

namespace idwatch {

// The local time now. Called on worker threads, several at a time.
using Clock = std::function<DateTime()>;
// A clock that never goes back, for the back-off. Any thread.
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

struct SharedState {
  ReportList list;       // the rows of ip超级列表
  PageTextHolder pageText;
  Fetch fetch;           // set before the first worker starts, then never changed
  Clock clock;           // when an ID is first seen; CurrentTime when empty (Now()); set like fetch
  LatestEvent latest;    // the window's title: the latest cycle's or export's outcome
  RunPace pace;          // which source a cycle asks first; the back-off
  CatchUpMark mark;      // how far the run has read the client list
  SteadyClock steadyClock;  // for the back-off; std::chrono::steady_clock when empty; set like fetch
  // Keeps the list's rows on disk once started (OnStart); does nothing before.
  // Declared last: destroyed first, it stops being the list's sink while
  // the list still exists.
  RecoveryFile recovery;

  // The local time now, by `clock` when set. Any thread.
  DateTime Now() const { return clock ? clock() : CurrentTime(); }
  std::chrono::steady_clock::time_point SteadyNow() const {
    return steadyClock ? steadyClock() : std::chrono::steady_clock::now();
  }
};

}  // namespace idwatch
