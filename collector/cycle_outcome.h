#pragma once
// What one collection cycle ended with, and the texts the window's title
// shows for the latest event (a cycle or an export). Every title text is
// built here, so both windows say the same.

#include "base/date_time.h"
#include "base/held_file.h"
#include "base/text.h"
#include "state/fetch.h"

namespace idwatch {

struct CycleOutcome {
  enum class Kind {
    kNewIds,      // the page was read: newCount new IDs of itemCount items (0 new: a quiet forum)
    kBlocked,     // the service answered with its verification page
    kNoItems,     // a full-sized page without a single last-replier item: its form has changed
    kHttpError,   // any other status than 2xx: `status`
    kNoResponse,  // no HTTP response at all: `failure` says why, where known
  };
  Kind kind = Kind::kNoResponse;
  int newCount = 0;
  int itemCount = 0;
  int status = 0;
  FetchFailure failure = FetchFailure::kOther;
  friend bool operator==(const CycleOutcome&, const CycleOutcome&) = default;
};

// A page this long (in bytes) without any item counts as a changed page; a
// shorter one may be an empty forum.
inline constexpr int kLeastFullPage = 1024;

// Classifies a fetch's answer, before anything is inserted: `page` is the
// body as the cycle reads it (code page 936 when the page declared UTF-8),
// `itemCount` the number of last-replier items found in it. In order:
// no response; blocked (status 403, a Location header or, on a page without
// items, a mention of wappass.baidu.com or "/static/captcha/", or a <title>
// holding "安全验证"); a status outside 2xx; no items (status 200, a page of
// kLeastFullPage bytes or more); otherwise new IDs, with newCount 0 for the
// cycle to fill in. The time it takes grows with the page's length only.
CycleOutcome ClassifyCycle(const FetchReply& reply, const Text& page, int itemCount);

// The title after a cycle that ended at `at`, e.g. "13:05:24 新增 3 个 ID（本页 48 个）".
Text CycleTitle(const CycleOutcome& outcome, const DateTime& at);

// ---- the export's and the recovery file's titles ----

// The title after an export at `at`: `file` was written with `rows` rows; or
// writing it failed; or the list held no row. `folder` is empty when the file
// is next to the program; when the export went to the documents folder it is
// that folder as the user reads it, with its trailing separator, so the user
// can find the file:
// "12:05:24 已导出 3 个 ID：导出活跃ID2014年11月1日12时5分24秒.txt",
// "12:05:24 已导出 3 个 ID：/home/li/文档/导出活跃ID2014年11月1日12时5分24秒.txt".
// A title longer than LatestEvent::kMaxBytes keeps the file's name whole and
// gives up the folder's start instead: "…/文档/导出活跃ID….txt".
enum class ExportResult { kWritten, kFailed, kNothing };
Text ExportTitle(ExportResult result, int rows, const Text& folder, const Text& file, const DateTime& at);

// The title after the start put back rows of the recovery files:
// "04:05:06 已恢复上次未导出的 3 个 ID", or with rows an export had written
// already "04:05:06 已恢复上次的 5 个 ID，其中 2 个已导出"; when some of the
// files' bytes could not be read, "（恢复文件有损坏，读不出的部分已跳过）"
// follows.
Text RestoredTitle(int rows, int exportedRows, bool damaged, const DateTime& at);

// The title when the rows cannot be kept on disk (no recovery file could be
// made, or writing it failed): "04:05:06 无法保存恢复文件：磁盘已满".
Text RecoveryFailureTitle(FileError error, const DateTime& at);

}  // namespace idwatch
