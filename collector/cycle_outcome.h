#pragma once
// What one collection cycle ended with, and the texts the window's title
// shows for the latest event (a cycle or an export). Every title text is
// built here, so both windows say the same.

#include "base/date_time.h"
#include "base/held_file.h"
#include "base/text.h"
#include "collector/client_list.h"
#include "state/fetch.h"
#include "state/recovery_file.h"
#include "state/run_pace.h"

namespace idwatch {

// What one source answered in a cycle.
struct CycleOutcome {
  enum class Kind {
    kNewIds,        // the answer was read: newCount new IDs of itemCount items (0 new: a quiet forum)
    kBlocked,       // the service answered with its verification page
    kNoItems,       // a full-sized page without a single last-replier item: its form has changed
    kHttpError,     // any other status than 2xx: `status`
    kNoResponse,    // no HTTP response at all: `failure` says why, where known
    kCutShort,      // the response's body broke off before its end
    kTooLarge,      // the response's body passed the limit of what is read
    kServiceError,  // the client list answered with an error: `errorNumber`, `errorMessage`
    kRefusalPage,   // the client list answered with an HTML page (its "贴吧404", a block page)
    kUnreadable,    // the client list's reply is not a well-formed message
    kNoThreads,     // the client list answered without a single thread
    kNoRepliers,    // the client list's threads carry no last replier at all: its form has changed
  };
  Source source = Source::kWebPage;
  Kind kind = Kind::kNoResponse;
  int newCount = 0;
  int itemCount = 0;
  int status = 0;
  FetchFailure failure = FetchFailure::kOther;
  int errorNumber = 0;
  Text errorMessage;  // as the service wrote it, in code page 936
  // The client list, read on past its first page (itemCount then counts the
  // threads of every page read):
  bool pageLimitReached = false;  // the page limit ended the reading while the pages were still all new
  int failedPage = 0;             // the later page that was not usable and ended the reading; 0: none
  Text failedPageReason;          // why, as the title says it (NoteFailedPage)
  friend bool operator==(const CycleOutcome&, const CycleOutcome&) = default;
};

// An answer the run can go on with: the source's list was read.
bool IsUsable(const CycleOutcome& outcome);

// An answer by which the service refuses the program: its verification page,
// a 403 or a 429, or the client list's error page.
bool IsRefusal(const CycleOutcome& outcome);

// A page this long (in bytes) without any item counts as a changed page; a
// shorter one may be an empty forum.
inline constexpr int kLeastFullPage = 1024;

// Classifies a fetch's answer, before anything is inserted: `page` is the
// body as the cycle reads it (code page 936 when the page declared UTF-8),
// `itemCount` the number of last-replier items found in it. In order:
// no response; too large; cut short; blocked (status 403, a Location header or, on a page without
// items, a mention of wappass.baidu.com or "/static/captcha/", or a <title>
// holding "安全验证"); a status outside 2xx; no items (status 200, a page of
// kLeastFullPage bytes or more); otherwise new IDs, with newCount 0 for the
// cycle to fill in. The time it takes grows with the page's length only.
CycleOutcome ClassifyCycle(const FetchReply& reply, const Text& page, int itemCount);

// Classifies the client list's answer, before anything is inserted. In
// order: no response; too large; cut short; a status outside 2xx (with a
// 2xx status, a reply that is a page counts as the refusal page); then what
// the reply says (ReadClientListReply): the service's error, unreadable, or
// threads: none at all (kNoThreads), none with a last replier
// (kNoRepliers), else new IDs. `threadCount` and the reply's kind come from
// the reply.
CycleOutcome ClassifyClientList(const FetchReply& reply, const ClientListAnswer& answer);

// `outcome`, the client list's usable answer, read on and ended at page
// `page`, whose answer `failed` was not usable: the title adds the page and
// its reason after the threads read, "（客户端列表 100 个；第 3 页：服务器返回 429）".
void NoteFailedPage(CycleOutcome& outcome, int page, const CycleOutcome& failed);

// The title after a cycle that ended at `at` with a usable answer, or with
// one source asked: "13:05:24 新增 3 个 ID（本页 48 个）",
// "13:05:24 新增 3 个 ID（客户端列表 50 个）", "13:05:24 被百度安全验证拦截";
// the client list read on to its page limit while still finding new threads,
// "13:05:24 新增 480 个 ID（客户端列表 500 个，可能有遗漏）", or ended by a
// later page that failed, "…（客户端列表 100 个；第 3 页：服务器返回 429）".
Text CycleTitle(const CycleOutcome& outcome, const DateTime& at);

// The title after a cycle in which both sources were asked and neither
// answered usably, each with its reason, and the back-off when one started
// (`backOffSeconds` above 0):
// "13:05:24 网页：被百度安全验证拦截；客户端列表：服务器返回 429，60 秒后再试".
Text FailedCycleTitle(const CycleOutcome& webPage, const CycleOutcome& clientList, int backOffSeconds,
                      const DateTime& at);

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

// The title after the start, when it has anything to say: what it put back
// from the recovery files ("已恢复上次未导出的 3 个 ID", or with rows an export
// had written already "已恢复上次的 5 个 ID，其中 2 个已导出", followed by
// "（恢复文件有损坏，读不出的部分已跳过）" when some bytes were no whole
// record), that a file could not be read to its end and was left for the
// next start ("恢复文件读取出错，已保留，下次启动再试"), and that this window's
// rows cannot be kept ("无法保存恢复文件：磁盘已满"), joined by "；" after the
// time: "04:05:06 已恢复上次未导出的 2 个 ID；无法保存恢复文件：磁盘已满".
// Empty when there was nothing to restore and nothing failed.
Text StartTitle(const RecoveryFile::Started& started, const DateTime& at);

// The title when the rows cannot be kept on disk (no recovery file could be
// made, or writing it failed): "04:05:06 无法保存恢复文件：磁盘已满".
Text RecoveryFailureTitle(FileError error, const DateTime& at);

// The title when writing the recovery file works again and it holds the
// whole list once more: "04:05:06 恢复文件已恢复正常".
Text RecoveryWorksAgainTitle(const DateTime& at);

}  // namespace idwatch
