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

// The most pages of the client list (50 threads each) one cycle reads.
inline constexpr int kMostClientListPages = 10;

// Runs one cycle of run `run` (RunPace) for the forum `forumName` (the text
// of 贴吧 when the cycle was started). It asks the source the run asks first
// (state.pace.FirstSource()); when that answer is not usable (IsUsable), it
// asks the other source once.
// - The web page: fetches ForumAddress(forumName) with state.fetch, extracts
//   the items and classifies the answer (ClassifyCycle); the page becomes the
//   PageText (a failed fetch stores the empty text).
// - The client list: sends ClientListRequest(forumName) with state.fetch,
//   reads the reply (ReadClientListReply) and classifies it
//   (ClassifyClientList). When that first page is usable and all its
//   unpinned threads are newer than the run's mark for the forum
//   (state.mark), the run has fallen behind: the cycle asks for page 2, 3, …
//   in turn, and stops at the first page that holds an unpinned thread at or
//   before the mark, a thread without a time, no thread, or has_more 0, at
//   a page that is not usable (its reason goes into the title, the earlier
//   pages' IDs stay, and no back-off starts), or after kMostClientListPages
//   pages. The mark then moves to the newest time read (when a later page
//   failed, to just before the oldest time read, so that the next cycle
//   reads on past it to what it missed). The run's first client list cycle
//   has no mark and reads page 1 alone; an answer that is not usable sets
//   no mark.
// Only an answer read as a thread list has its IDs inserted, each new one
// with ReportList::InsertIdIfNew in the answer's order, the client list's
// pages one after the other (so the last new ID ends up on top); each ID has
// its control bytes (01-1F, 7F) made spaces first, so every row is one line.
// A usable answer makes its source the run's first; when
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
