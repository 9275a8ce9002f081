#pragma once
// One collection cycle: fetch the thread list of a forum once, pick out the
// last replier of every thread on it, and add each ID the report list does
// not hold yet as a new row at its top.

#include <cstdint>

#include "base/text.h"
#include "state/shared_state.h"

namespace idwatch {

// The ID inside one last-replier item (the trimmed text that follows
// "最后回复人" up to the next ">"): the text after the first full-width colon
// "：" up to the next double quote, untrimmed; when the item has no "：",
// the text after the first ASCII ":" up to the next double quote, trimmed.
// The empty text when the item lacks the colon or the quote after it.
// Any thread.
Text LastReplierId(const Text& item);

// Runs one cycle of run `run` (RunPace) for the forum `forumName` (the text
// of 贴吧 when the cycle was started). It asks the source the run asks first
// (state.pace.FirstSource()); when that answer is not usable (IsUsable), it
// asks the other source once.
// - The web page: fetches ForumAddress(forumName) with state.fetch, extracts
//   the items and classifies the answer (ClassifyCycle); the page becomes the
//   PageText (a failed fetch stores the empty text).
// - The client list: sends ClientListRequest(forumName) with state.fetch,
//   reads the reply (ReadClientListReply) and classifies it
//   (ClassifyClientList).
// Only an answer read as a thread list has its IDs inserted, each new one
// with ReportList::InsertIdIfNew in the answer's order (so its last new ID
// ends up on top); each ID has its control bytes (01-1F, 7F) made spaces
// first, so every row is one line. A usable answer makes its source the
// run's first; when
// both answers were refusals, the run backs off (RunPace::Refused). The title
// (CycleTitle or FailedCycleTitle) then becomes state.latest, and the rows
// the cycle added are synced to the recovery file (RecoveryFile::
// SyncIfWritten). Runs on a
// worker thread, many at a time; returns when the answers have been gone
// through. Overlapping cycles: the one that ends last sets the title last.
void CollectCycle(SharedState& state, const Text& forumName, std::uint64_t run);

// A cycle of the current run.
void CollectCycle(SharedState& state, const Text& forumName);

}  // namespace idwatch
