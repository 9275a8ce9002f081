#pragma once
// What a worker thread carries and runs, shared by the platforms' ways of
// starting one (worker_win32.cpp, worker_posix.cpp).

#include <cstdint>
#include <memory>

#include "base/text.h"
#include "state/shared_state.h"

namespace idwatch {

struct WorkerJob {
  std::shared_ptr<SharedState> state;
  Text forumName;
  std::uint64_t run = 0;  // the run that started the worker (RunPace), read when it was started
};

// The body of a worker thread: runs CollectCycle once, then deletes the job,
// which gives up the worker's share of the state last.
void RunWorkerJob(WorkerJob* job);

}  // namespace idwatch
