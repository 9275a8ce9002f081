#include "collector/cycle_outcome.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/codepage.h"
#include "base/numbers.h"
#include "base/text_scan.h"
#include "state/latest_event.h"

namespace idwatch {
namespace {

struct Texts {
  Text newIds = TextFromUtf8(" 新增 ");
  Text idsOfPage = TextFromUtf8(" 个 ID（本页 ");
  Text idsOfClientList = TextFromUtf8(" 个 ID（客户端列表 ");
  Text pageEnd = TextFromUtf8(" 个）");
  Text threadsEnd = TextFromUtf8(" 个");
  Text listEnd = TextFromUtf8("）");
  Text mayHaveMissed = TextFromUtf8("，可能有遗漏");
  Text failedPageStart = TextFromUtf8("；第 ");
  Text failedPageEnd = TextFromUtf8(" 页：");
  Text noThreads = TextFromUtf8("没有帖子");
  Text noRepliers = TextFromUtf8("帖子没有“最后回复人”，接口可能已变");
  Text blocked = TextFromUtf8("被百度安全验证拦截");
  Text noItems = TextFromUtf8("页面上没有“最后回复人”，页面格式可能已变");
  Text status = TextFromUtf8("服务器返回 ");
  Text noResponse = TextFromUtf8("获取失败：");
  Text refused = TextFromUtf8("无法连接");
  Text timedOut = TextFromUtf8("连接超时");
  Text nameNotResolved = TextFromUtf8("无法解析服务器地址");
  Text certificate = TextFromUtf8("证书不受信任");
  Text otherFailure = TextFromUtf8("没有响应");
  Text cutShort = TextFromUtf8("连接中断");
  Text tooLarge = TextFromUtf8("内容过大");
  Text refusalPage = TextFromUtf8("请求过于频繁");
  Text serviceError = TextFromUtf8("客户端列表返回错误 ");
  Text serviceErrorColon = TextFromUtf8("：");
  Text unreadable = TextFromUtf8("客户端列表无法解析");
  Text webPagePart = TextFromUtf8(" 网页：");
  Text clientList = TextFromUtf8("客户端列表：");
  Text partsBetween = TextFromUtf8("；");
  Text backOffStart = TextFromUtf8("，");
  Text backOffEnd = TextFromUtf8(" 秒后再试");
  // The export's and the recovery file's.
  Text exported = TextFromUtf8(" 已导出 ");
  Text exportedIds = TextFromUtf8(" 个 ID：");
  Text exportFailed = TextFromUtf8(" 导出失败：无法写入 ");
  Text nothingToExport = TextFromUtf8(" 导出失败：列表中没有 ID");
  Text cut = TextFromUtf8("…");
  Text afterClock = TextFromUtf8(" ");
  Text restoredUnexported = TextFromUtf8("已恢复上次未导出的 ");
  Text restored = TextFromUtf8("已恢复上次的 ");
  Text ids = TextFromUtf8(" 个 ID");
  Text ofWhich = TextFromUtf8("，其中 ");
  Text alreadyExported = TextFromUtf8(" 个已导出");
  Text damaged = TextFromUtf8("（恢复文件有损坏，读不出的部分已跳过）");
  Text readError = TextFromUtf8("恢复文件读取出错，已保留，下次启动再试");
  Text notKept = TextFromUtf8("无法保存恢复文件：");
  Text keptAgain = TextFromUtf8("恢复文件已恢复正常");
  Text diskFull = TextFromUtf8("磁盘已满");
  Text denied = TextFromUtf8("没有写入权限");
  Text notWritten = TextFromUtf8("无法写入");
  // The verification page's title, in code page 936 and in UTF-8 (a page
  // that did not declare its charset arrives undecoded).
  Text verification = TextFromUtf8("安全验证");
  std::string verificationUtf8 = "\xE5\xAE\x89\xE5\x85\xA8\xE9\xAA\x8C\xE8\xAF\x81";
};

// Workers may still be running a cycle while the process ends, so the texts
// are never destroyed.
const Texts& Fixed() {
  static const Texts& texts = *new Texts;
  return texts;
}

constexpr std::string_view kVerificationHost = "wappass.baidu.com";
constexpr std::string_view kCaptchaPath = "/static/captcha/";

// Where `needle` first occurs in `text`, ASCII case folded, from `from` on
// (stepping by characters, as every search of a text does); npos when nowhere.
std::size_t FindFolded(std::string_view text, std::string_view needle, std::size_t from = 0) {
  return scan::Find(text, needle, from, /*fold=*/true);
}

// The text of the page's first <title> element; empty without one.
std::string_view PageTitle(std::string_view page) {
  std::size_t open = FindFolded(page, "<title");
  if (open == std::string_view::npos) return {};
  std::size_t start = page.find('>', open);
  if (start == std::string_view::npos) return {};
  ++start;
  std::size_t end = FindFolded(page, "</title", start);
  return page.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool MentionsVerification(std::string_view text) {
  return FindFolded(text, kVerificationHost) != std::string_view::npos ||
         FindFolded(text, kCaptchaPath) != std::string_view::npos;
}

// A Location line of the header block that leads to the verification page.
bool LocatesVerification(std::string_view headers) {
  for (std::size_t at = FindFolded(headers, "\nlocation:"); at != std::string_view::npos;
       at = FindFolded(headers, "\nlocation:", at + 1)) {
    std::size_t end = headers.find('\n', at + 1);
    if (MentionsVerification(headers.substr(at, end == std::string_view::npos ? end : end - at))) return true;
  }
  return false;
}

bool IsVerificationPage(const FetchReply& reply, const Text& page, int itemCount) {
  const Texts& fixed = Fixed();
  if (reply.status == 403) return true;
  if (LocatesVerification(reply.rawHeaders.Bytes())) return true;
  const std::string_view title = PageTitle(page.Bytes());
  if (!title.empty() && (scan::Find(title, fixed.verification.Bytes(), 0, false) != scan::kNone ||
                         title.find(fixed.verificationUtf8) != std::string_view::npos)) {
    return true;
  }
  // A list page may well link to the service's login pages; only a page
  // without any item is taken for the verification page by such a mention.
  return itemCount == 0 && MentionsVerification(page.Bytes());
}

// The service's own error message is shown at most this long (in bytes),
// so the rest of the title (the back-off) stays in view.
constexpr std::size_t kLongestErrorMessage = 60;

// `text` cut to at most `bytes` bytes, never inside a character.
Text CutAtCharacter(const Text& text, std::size_t bytes) {
  std::string_view whole = text.Bytes();
  std::size_t at = 0;
  while (at < whole.size()) {
    const std::size_t step = CharacterLengthAt(whole, at);
    if (at + step > bytes) break;
    at += step;
  }
  return Text(std::string(whole.substr(0, at)));
}

Text ClockOf(const DateTime& at) { return TextRight(DateTimeToClockText(at), 8); }

Text Number(int value) { return NumberToText(static_cast<double>(value)); }

const Text& FailureText(FetchFailure failure) {
  const Texts& fixed = Fixed();
  switch (failure) {
    case FetchFailure::kRefused:
      return fixed.refused;
    case FetchFailure::kTimedOut:
      return fixed.timedOut;
    case FetchFailure::kNameNotResolved:
      return fixed.nameNotResolved;
    case FetchFailure::kCertificate:
      return fixed.certificate;
    default:
      return fixed.otherFailure;
  }
}

// Why an answer was not usable, as the title says it.
Text Reason(const CycleOutcome& outcome) {
  const Texts& fixed = Fixed();
  using Kind = CycleOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kBlocked:
      return fixed.blocked;
    case Kind::kNoItems:
      return fixed.noItems;
    case Kind::kHttpError:
      return fixed.status + Number(outcome.status);
    case Kind::kNoResponse:
      return fixed.noResponse + FailureText(outcome.failure);
    case Kind::kCutShort:
      return fixed.noResponse + fixed.cutShort;
    case Kind::kTooLarge:
      return fixed.noResponse + fixed.tooLarge;
    case Kind::kRefusalPage:
      return fixed.refusalPage;
    case Kind::kServiceError:
      return fixed.serviceError + Number(outcome.errorNumber) + fixed.serviceErrorColon +
             CutAtCharacter(outcome.errorMessage, kLongestErrorMessage);
    case Kind::kUnreadable:
      return fixed.unreadable;
    case Kind::kNoThreads:
      return fixed.noThreads;
    case Kind::kNoRepliers:
      return fixed.noRepliers;
    case Kind::kNewIds:
      break;
  }
  return {};
}

// The client list's reason as a title says it: its own texts already name
// the client list, the others get "客户端列表：" before them.
Text ClientListReason(const CycleOutcome& outcome) {
  if (outcome.kind == CycleOutcome::Kind::kServiceError || outcome.kind == CycleOutcome::Kind::kUnreadable) {
    return Reason(outcome);
  }
  return Fixed().clientList + Reason(outcome);
}

// What the transfer alone decides, for either source, before its body is
// looked at: no response, a body too large, a body cut short. Returns whether
// it did; otherwise `outcome` has the response's status and no failure.
bool TransferDecides(const FetchReply& reply, CycleOutcome& outcome) {
  using Kind = CycleOutcome::Kind;
  if (!reply.responded) {
    outcome.kind = Kind::kNoResponse;
    outcome.failure = reply.failure == FetchFailure::kNone ? FetchFailure::kOther : reply.failure;
    return true;
  }
  outcome.status = reply.status;
  outcome.failure = FetchFailure::kNone;
  if (reply.tooLarge) {
    outcome.kind = Kind::kTooLarge;
    return true;
  }
  if (reply.cutShort) {
    outcome.kind = Kind::kCutShort;
    return true;
  }
  return false;
}

}  // namespace

bool IsUsable(const CycleOutcome& outcome) { return outcome.kind == CycleOutcome::Kind::kNewIds; }

bool IsRefusal(const CycleOutcome& outcome) {
  using Kind = CycleOutcome::Kind;
  return outcome.kind == Kind::kBlocked || outcome.kind == Kind::kRefusalPage ||
         (outcome.kind == Kind::kHttpError && (outcome.status == 403 || outcome.status == 429));
}

CycleOutcome ClassifyClientList(const FetchReply& reply, const ClientListAnswer& answer) {
  using Kind = CycleOutcome::Kind;
  CycleOutcome outcome;
  outcome.source = Source::kClientList;
  if (TransferDecides(reply, outcome)) return outcome;
  if (reply.status < 200 || reply.status > 299) {
    outcome.kind = Kind::kHttpError;
  } else {
    switch (answer.kind) {
      case ClientListAnswer::Kind::kThreads:
        // A list whose threads all lack the replier this program reads is
        // no quiet forum but a changed service; it says so.
        outcome.kind = answer.threadCount == 0 ? Kind::kNoThreads
                       : answer.ids.empty()    ? Kind::kNoRepliers
                                               : Kind::kNewIds;
        outcome.itemCount = answer.threadCount;
        break;
      case ClientListAnswer::Kind::kServiceError:
        outcome.kind = Kind::kServiceError;
        outcome.errorNumber = answer.errorNumber;
        outcome.errorMessage = answer.errorMessage;
        break;
      case ClientListAnswer::Kind::kPage:
        outcome.kind = Kind::kRefusalPage;
        break;
      case ClientListAnswer::Kind::kUnreadable:
        outcome.kind = Kind::kUnreadable;
        break;
    }
  }
  return outcome;
}

CycleOutcome ClassifyCycle(const FetchReply& reply, const Text& page, int itemCount) {
  using Kind = CycleOutcome::Kind;
  CycleOutcome outcome;
  outcome.itemCount = itemCount;
  if (TransferDecides(reply, outcome)) return outcome;
  if (IsVerificationPage(reply, page, itemCount)) {
    outcome.kind = Kind::kBlocked;
  } else if (reply.status < 200 || reply.status > 299) {
    outcome.kind = Kind::kHttpError;
  } else if (itemCount == 0 && reply.status == 200 && TextLength(page) >= kLeastFullPage) {
    outcome.kind = Kind::kNoItems;
  } else {
    outcome.kind = Kind::kNewIds;
  }
  return outcome;
}

void NoteFailedPage(CycleOutcome& outcome, int page, const CycleOutcome& failed) {
  outcome.failedPage = page;
  outcome.failedPageReason = Reason(failed);
}

Text CycleTitle(const CycleOutcome& outcome, const DateTime& at) {
  const Texts& fixed = Fixed();
  const Text clock = ClockOf(at);
  if (outcome.kind == CycleOutcome::Kind::kNewIds) {
    const Text& ofSource = outcome.source == Source::kClientList ? fixed.idsOfClientList : fixed.idsOfPage;
    Text title = clock + fixed.newIds + Number(outcome.newCount) + ofSource + Number(outcome.itemCount);
    if (outcome.failedPage > 0) {
      return title + fixed.threadsEnd + fixed.failedPageStart + Number(outcome.failedPage) + fixed.failedPageEnd +
             outcome.failedPageReason + fixed.listEnd;
    }
    if (outcome.pageLimitReached) return title + fixed.threadsEnd + fixed.mayHaveMissed + fixed.listEnd;
    return title + fixed.pageEnd;
  }
  return clock + Text(" ") + (outcome.source == Source::kClientList ? ClientListReason(outcome) : Reason(outcome));
}

Text FailedCycleTitle(const CycleOutcome& webPage, const CycleOutcome& clientList, int backOffSeconds,
                      const DateTime& at) {
  const Texts& fixed = Fixed();
  Text title = ClockOf(at) + fixed.webPagePart + Reason(webPage) + fixed.partsBetween + ClientListReason(clientList);
  if (backOffSeconds > 0) title += fixed.backOffStart + Number(backOffSeconds) + fixed.backOffEnd;
  return title;
}

// ---- the export's and the recovery file's titles ----

namespace {

// `folder` + `file` after `prefix`, the folder losing characters from its
// start (replaced by "…") until the title fits LatestEvent::kMaxBytes; the
// file's name is never cut.
Text WithPath(const Text& prefix, const Text& folder, const Text& file) {
  const std::size_t room = LatestEvent::kMaxBytes;
  const std::size_t fixed = TextLength(prefix) + TextLength(file);
  if (fixed + TextLength(folder) <= room) return prefix + folder + file;
  const Text& cut = Fixed().cut;
  const std::size_t left = fixed + TextLength(cut) < room ? room - fixed - TextLength(cut) : 0;
  const std::string_view bytes = folder.Bytes();
  // Steps by characters from the start, so the cut never splits one.
  std::size_t at = 0;
  while (at < bytes.size() && bytes.size() - at > left) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    at += lead >= 0x81 && lead <= 0xFE && at + 1 < bytes.size() ? 2 : 1;
  }
  return prefix + cut + Text(bytes.substr(at)) + file;
}

}  // namespace

Text ExportTitle(ExportResult result, int rows, const Text& folder, const Text& file, const DateTime& at) {
  const Texts& fixed = Fixed();
  const Text clock = ClockOf(at);
  switch (result) {
    case ExportResult::kWritten:
      return WithPath(clock + fixed.exported + Number(rows) + fixed.exportedIds, folder, file);
    case ExportResult::kFailed:
      return WithPath(clock + fixed.exportFailed, folder, file);
    case ExportResult::kNothing:
      return clock + fixed.nothingToExport;
  }
  return clock;
}

namespace {

// "无法保存恢复文件：<reason>".
Text NotKept(FileError error) {
  const Texts& fixed = Fixed();
  const Text& reason = error == FileError::kDiskFull ? fixed.diskFull
                       : error == FileError::kDenied ? fixed.denied
                                                     : fixed.notWritten;
  return fixed.notKept + reason;
}

}  // namespace

Text StartTitle(const RecoveryFile::Started& started, const DateTime& at) {
  const Texts& fixed = Fixed();
  std::vector<Text> parts;
  if (started.restoredRows > 0 || started.damaged) {
    const int rows = started.restoredRows;
    const int exportedRows = started.exportedRows;
    Text restored = exportedRows == 0 ? fixed.restoredUnexported + Number(rows) + fixed.ids
                                      : fixed.restored + Number(rows) + fixed.ids + fixed.ofWhich +
                                            Number(exportedRows) + fixed.alreadyExported;
    parts.push_back(started.damaged ? restored + fixed.damaged : restored);
  }
  if (started.readError) parts.push_back(fixed.readError);
  if (started.failure != FileError::kNone) parts.push_back(NotKept(started.failure));
  if (parts.empty()) return {};
  Text title = ClockOf(at) + fixed.afterClock;
  for (std::size_t part = 0; part < parts.size(); ++part) {
    if (part > 0) title += fixed.partsBetween;
    title += parts[part];
  }
  return title;
}

Text RecoveryFailureTitle(FileError error, const DateTime& at) {
  return ClockOf(at) + Fixed().afterClock + NotKept(error);
}

Text RecoveryWorksAgainTitle(const DateTime& at) { return ClockOf(at) + Fixed().afterClock + Fixed().keptAgain; }

}  // namespace idwatch
