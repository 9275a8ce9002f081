// What a cycle makes of the answer it got, the title texts, and the latest
// event the window's title shows.

#include "collector/cycle_outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/codepage.h"
#include "collector/collect_cycle.h"
#include "state/latest_event.h"
#include "state/shared_state.h"
#include "tests/support/thread_list_page.h"

namespace idwatch {
namespace {

Text U(std::string_view utf8) { return TextFromUtf8(utf8); }
std::string Utf8(const Text& text) { return TextToUtf8(text); }

using Kind = CycleOutcome::Kind;

FetchReply Answer(int status, std::string headers = "") {
  return {.responded = true, .status = status, .rawHeaders = Text(std::move(headers)), .failure = FetchFailure::kNone};
}
FetchReply NoAnswer(FetchFailure failure) { return {.failure = failure}; }
FetchReply Cut(FetchReply reply) {
  reply.cutShort = true;
  return reply;
}
FetchReply TooLarge(FetchReply reply) {
  reply.tooLarge = true;
  return reply;
}

TEST(ClassifyCycle, TellsEveryKindOfAnswerApart) {
  const std::string list = ThreadListPage({"alice", "bob"}, ColonForm::Ascii, 4000);
  const std::string bigEmpty = "<html><head><title>x</title></head><body>" + std::string(2000, 'x') + "</body></html>";
  const std::string smallEmpty = "<html><body>no threads yet</body></html>";
  const std::string verification =
      std::string(U("<html><head><TITLE>百度安全验证</TITLE></head><body>").Bytes()) + std::string(3000, ' ');
  const std::string verificationUtf8 = "<title>\xE7\x99\xBE\xE5\xBA\xA6\xE5\xAE\x89\xE5\x85\xA8\xE9\xAA\x8C\xE8\xAF\x81</title>";
  const std::string captcha = "<script src=\"https://WAPPASS.baidu.com/static/captcha/tuxing.js\"></script>";
  const std::string toWappass = "HTTP/1.1 302 Found\r\nLocation: https://wappass.baidu.com/static/captcha/x?a=1\r\n\r\n";
  const std::string loginLink = list + "<a href=\"https://wappass.baidu.com/passport\">login</a>";

  struct Case {
    const char* name;
    FetchReply reply;
    std::string page;
    int items;
    Kind kind;
    int status;
    FetchFailure failure;
  };
  const Case cases[] = {
      {"a list", Answer(200), list, 2, Kind::kNewIds, 200, FetchFailure::kNone},
      {"a small page without items is a quiet forum", Answer(200), smallEmpty, 0, Kind::kNewIds, 200,
       FetchFailure::kNone},
      {"an empty 200", Answer(200), "", 0, Kind::kNewIds, 200, FetchFailure::kNone},
      {"1 KiB without items", Answer(200), std::string(1024, 'x'), 0, Kind::kNoItems, 200, FetchFailure::kNone},
      {"a full page without items", Answer(200), bigEmpty, 0, Kind::kNoItems, 200, FetchFailure::kNone},
      {"one byte short of 1 KiB", Answer(200), std::string(1023, 'x'), 0, Kind::kNewIds, 200, FetchFailure::kNone},
      {"a 204 is no changed page", Answer(204), bigEmpty, 0, Kind::kNewIds, 204, FetchFailure::kNone},
      {"403", Answer(403), smallEmpty, 0, Kind::kBlocked, 403, FetchFailure::kNone},
      {"403 with items", Answer(403), list, 2, Kind::kBlocked, 403, FetchFailure::kNone},
      {"200 verification title", Answer(200), verification, 0, Kind::kBlocked, 200, FetchFailure::kNone},
      {"its title in UTF-8", Answer(200), verificationUtf8, 0, Kind::kBlocked, 200, FetchFailure::kNone},
      {"verification title beats items", Answer(200), verification + list, 2, Kind::kBlocked, 200,
       FetchFailure::kNone},
      {"a captcha page", Answer(200), captcha, 0, Kind::kBlocked, 200, FetchFailure::kNone},
      {"302 to the captcha", Answer(302, toWappass), "", 0, Kind::kBlocked, 302, FetchFailure::kNone},
      {"a list linking to wappass", Answer(200), loginLink, 2, Kind::kNewIds, 200, FetchFailure::kNone},
      {"404", Answer(404), bigEmpty, 0, Kind::kHttpError, 404, FetchFailure::kNone},
      {"500 with items", Answer(500), list, 2, Kind::kHttpError, 500, FetchFailure::kNone},
      {"a 301 not followed", Answer(301, "HTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\n"), "", 0, Kind::kHttpError,
       301, FetchFailure::kNone},
      {"refused", NoAnswer(FetchFailure::kRefused), "", 0, Kind::kNoResponse, 0, FetchFailure::kRefused},
      {"time-out", NoAnswer(FetchFailure::kTimedOut), "", 0, Kind::kNoResponse, 0, FetchFailure::kTimedOut},
      {"name", NoAnswer(FetchFailure::kNameNotResolved), "", 0, Kind::kNoResponse, 0,
       FetchFailure::kNameNotResolved},
      {"certificate", NoAnswer(FetchFailure::kCertificate), "", 0, Kind::kNoResponse, 0,
       FetchFailure::kCertificate},
      {"no response, reason unknown", NoAnswer(FetchFailure::kNone), "", 0, Kind::kNoResponse, 0,
       FetchFailure::kOther},
      // A body that broke off is no quiet forum, even with the items read before the break.
      {"cut short", Cut(Answer(200)), list, 2, Kind::kCutShort, 200, FetchFailure::kNone},
      {"cut short, empty", Cut(Answer(200)), "", 0, Kind::kCutShort, 200, FetchFailure::kNone},
      {"too large", TooLarge(Answer(200)), "", 0, Kind::kTooLarge, 200, FetchFailure::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CycleOutcome outcome = ClassifyCycle(c.reply, Text(c.page), c.items);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.itemCount, c.items);
    EXPECT_EQ(outcome.newCount, 0);
  }
}

TEST(Titles, SayWhatHappenedAndWhen) {
  const DateTime at{2026, 12, 12, 13, 5, 24};
  struct Case {
    CycleOutcome outcome;
    const char* title;
  };
  const Case cases[] = {
      {{.kind = Kind::kNewIds, .newCount = 3, .itemCount = 48, .status = 200}, "13:05:24 新增 3 个 ID（本页 48 个）"},
      {{.kind = Kind::kNewIds, .status = 200}, "13:05:24 新增 0 个 ID（本页 0 个）"},
      {{.kind = Kind::kBlocked, .status = 403}, "13:05:24 被百度安全验证拦截"},
      {{.kind = Kind::kNoItems, .status = 200}, "13:05:24 页面上没有“最后回复人”，页面格式可能已变"},
      {{.kind = Kind::kHttpError, .status = 503}, "13:05:24 服务器返回 503"},
      {{.kind = Kind::kNoResponse, .failure = FetchFailure::kRefused}, "13:05:24 获取失败：无法连接"},
      {{.kind = Kind::kNoResponse, .failure = FetchFailure::kTimedOut}, "13:05:24 获取失败：连接超时"},
      {{.kind = Kind::kNoResponse, .failure = FetchFailure::kNameNotResolved}, "13:05:24 获取失败：无法解析服务器地址"},
      {{.kind = Kind::kNoResponse, .failure = FetchFailure::kCertificate}, "13:05:24 获取失败：证书不受信任"},
      {{.kind = Kind::kNoResponse, .failure = FetchFailure::kOther}, "13:05:24 获取失败：没有响应"},
      {{.kind = Kind::kCutShort, .status = 200}, "13:05:24 获取失败：连接中断"},
      {{.kind = Kind::kTooLarge, .status = 200}, "13:05:24 获取失败：内容过大"},
      {{.source = Source::kClientList, .kind = Kind::kNewIds, .newCount = 3, .itemCount = 50, .status = 200},
       "13:05:24 新增 3 个 ID（客户端列表 50 个）"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(CycleTitle(c.outcome, at)), c.title);

  // Neither source usable: both reasons, the web page's first, and the back-off when one began.
  auto web = [](Kind kind) {
    CycleOutcome outcome;
    outcome.kind = kind;
    outcome.status = 200;
    return outcome;
  };
  auto client = [](Kind kind, int status = 200) {
    CycleOutcome outcome;
    outcome.source = Source::kClientList;
    outcome.kind = kind;
    outcome.status = status;
    return outcome;
  };
  const CycleOutcome blocked = web(Kind::kBlocked);
  CycleOutcome serviceError = client(Kind::kServiceError);
  serviceError.errorNumber = 340006;
  serviceError.errorMessage = U("贴吧不存在");
  CycleOutcome longError = serviceError;
  longError.errorMessage = U(std::string(40, 'x') + "很长的错误信息很长的错误信息");
  // A four-byte code (an emoji) would end at byte 61: it goes whole or not at all.
  CycleOutcome emojiError = serviceError;
  emojiError.errorMessage = U(std::string(57, 'x') + "\xF0\x9F\x98\x80" + "很");
  CycleOutcome refusedToConnect = client(Kind::kNoResponse, 0);
  refusedToConnect.failure = FetchFailure::kRefused;
  struct Both {
    CycleOutcome web;
    CycleOutcome clientList;
    int backOff;
    std::string title;
  };
  const Both both[] = {
      {blocked, client(Kind::kHttpError, 429), 60, "13:05:24 网页：被百度安全验证拦截；客户端列表：服务器返回 429，60 秒后再试"},
      {blocked, client(Kind::kRefusalPage), 30, "13:05:24 网页：被百度安全验证拦截；客户端列表：请求过于频繁，30 秒后再试"},
      {web(Kind::kNoItems), serviceError, 0,
       "13:05:24 网页：页面上没有“最后回复人”，页面格式可能已变；客户端列表返回错误 340006：贴吧不存在"},
      {blocked, client(Kind::kUnreadable), 0, "13:05:24 网页：被百度安全验证拦截；客户端列表无法解析"},
      {web(Kind::kCutShort), refusedToConnect, 0,
       "13:05:24 网页：获取失败：连接中断；客户端列表：获取失败：无法连接"},
      // The service's own message is cut (at a character), so the back-off stays in view.
      {blocked, longError, 900,
       "13:05:24 网页：被百度安全验证拦截；客户端列表返回错误 340006：xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx很长的错误信息很长的，900 秒后再试"},
      {blocked, emojiError, 0,
       "13:05:24 网页：被百度安全验证拦截；客户端列表返回错误 340006：" + std::string(57, 'x')},
  };
  for (const Both& c : both) EXPECT_EQ(Utf8(FailedCycleTitle(c.web, c.clientList, c.backOff, at)), c.title);

  // A client list whose threads carry no replier, or that has no thread, is
  // told as such, never as a quiet forum.
  EXPECT_EQ(Utf8(FailedCycleTitle(blocked, client(Kind::kNoRepliers), 0, at)),
            "13:05:24 网页：被百度安全验证拦截；客户端列表：帖子没有“最后回复人”，接口可能已变");
  EXPECT_EQ(Utf8(FailedCycleTitle(blocked, client(Kind::kNoThreads), 0, at)),
            "13:05:24 网页：被百度安全验证拦截；客户端列表：没有帖子");

  // The client list read on: to its page limit, or until a later page failed.
  CycleOutcome readOn = client(Kind::kNewIds);
  readOn.newCount = 480;
  readOn.itemCount = 500;
  readOn.pageLimitReached = true;
  EXPECT_EQ(Utf8(CycleTitle(readOn, at)), "13:05:24 新增 480 个 ID（客户端列表 500 个，可能有遗漏）");
  struct Failed {
    CycleOutcome page;
    const char* title;
  };
  const Failed failed[] = {
      {client(Kind::kHttpError, 429), "13:05:24 新增 7 个 ID（客户端列表 100 个；第 3 页：服务器返回 429）"},
      {refusedToConnect, "13:05:24 新增 7 个 ID（客户端列表 100 个；第 3 页：获取失败：无法连接）"},
      {client(Kind::kUnreadable), "13:05:24 新增 7 个 ID（客户端列表 100 个；第 3 页：客户端列表无法解析）"},
      {serviceError, "13:05:24 新增 7 个 ID（客户端列表 100 个；第 3 页：客户端列表返回错误 340006：贴吧不存在）"},
      {client(Kind::kNoRepliers),
       "13:05:24 新增 7 个 ID（客户端列表 100 个；第 3 页：帖子没有“最后回复人”，接口可能已变）"},
  };
  for (const Failed& c : failed) {
    CycleOutcome outcome = client(Kind::kNewIds);
    outcome.newCount = 7;
    outcome.itemCount = 100;
    NoteFailedPage(outcome, 3, c.page);
    EXPECT_EQ(Utf8(CycleTitle(outcome, at)), c.title);
  }

  const DateTime exportAt{2014, 11, 1, 9, 0, 30};
  const Text file = U("导出活跃ID2014年11月1日9时0分30秒.txt");
  EXPECT_EQ(Utf8(ExportTitle(ExportResult::kWritten, 123, {}, file, exportAt)),
            "09:00:30 已导出 123 个 ID：导出活跃ID2014年11月1日9时0分30秒.txt");
  EXPECT_EQ(Utf8(ExportTitle(ExportResult::kFailed, 123, {}, file, exportAt)),
            "09:00:30 导出失败：无法写入 导出活跃ID2014年11月1日9时0分30秒.txt");
  EXPECT_EQ(Utf8(ExportTitle(ExportResult::kNothing, 0, {}, {}, exportAt)), "09:00:30 导出失败：列表中没有 ID");
}

TEST(LatestEvent, KeepsTheLastTextFitForATitle) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string chinese = std::string(U("验").Bytes());  // two bytes
  const std::string emoji = "\x94\x39\xFC\x36";           // four bytes
  const Case cases[] = {
      {"plain", "plain"},
      {"a\r\nb\tc\x7F" "d\x01", "a  b c d "},
      {std::string(300, 'x'), std::string(LatestEvent::kMaxBytes, 'x')},
      // Cut at a character boundary: 199 single bytes, then a pair that would end at 201.
      {std::string(199, 'x') + chinese, std::string(199, 'x')},
      {std::string(198, 'x') + chinese, std::string(198, 'x') + chinese},
      {"\x81\n", "? "},  // a lead byte never takes a control byte with it
      {"x\x81", "x\x81"},
      // A four-byte code (an emoji) is one character: whole, or cut off whole.
      {"x\x94\x39\xFC\x36y", "x\x94\x39\xFC\x36y"},
      {std::string(196, 'x') + emoji, std::string(196, 'x') + emoji},
      {std::string(197, 'x') + emoji, std::string(197, 'x')},
      {std::string(199, 'x') + emoji, std::string(199, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(std::string(FitForTitle(Text(c.in)).Bytes()), c.out);
  }

  LatestEvent latest;
  EXPECT_EQ(latest.Get(), Text());
  int told = 0;
  latest.SetListener([&] { ++told; });
  latest.Set("one\r\n");
  latest.Set("two");
  EXPECT_EQ(latest.Get(), Text("two"));
  EXPECT_EQ(told, 2);
  EXPECT_EQ(latest.Count(), 2u);
  latest.SetListener({});
  latest.Set("three");
  EXPECT_EQ(told, 2);
}

// The cycle end to end, above the fetch: what it inserts and the title it
// leaves, for each kind of web answer, with a client list that does not
// answer.
TEST(CycleOutcomeInTheCycle, OnlyAListPageAddsRowsAndEveryCycleSetsTheTitle) {
  const std::string list = ThreadListPage({"alice", "bob"}, ColonForm::Ascii);
  struct Case {
    const char* name;
    FetchReply reply;
    std::string page;
    int rows;
    const char* title;
  };
  const Case cases[] = {
      {"list", Answer(200), list, 2, "13:05:24 新增 2 个 ID（本页 2 个）"},
      {"403 with items", Answer(403), list, 0, "13:05:24 网页：被百度安全验证拦截；客户端列表：获取失败：无法连接"},
      {"500 with items", Answer(500), list, 0, "13:05:24 网页：服务器返回 500；客户端列表：获取失败：无法连接"},
      {"refused", NoAnswer(FetchFailure::kRefused), "", 0, "13:05:24 网页：获取失败：无法连接；客户端列表：获取失败：无法连接"},
      // What arrived before the break is kept; the title says the transfer failed.
      {"cut short", Cut(Answer(200)), list, 2, "13:05:24 网页：获取失败：连接中断；客户端列表：获取失败：无法连接"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedState state;
    state.clock = [] { return DateTime{2026, 12, 12, 13, 5, 24}; };
    state.fetch = [&c](const FetchRequest& request, FetchReply& reply) {
      if (request.rawBody) {
        reply = NoAnswer(FetchFailure::kRefused);
        return ByteSet();
      }
      reply = c.reply;
      return ByteSet(c.page);
    };
    EXPECT_EQ(state.latest.Get(), Text());
    CollectCycle(state, "abc");
    EXPECT_EQ(state.list.RowCount(), c.rows);
    EXPECT_EQ(Utf8(state.latest.Get()), c.title);
  }

  // The same page again: nothing new of the page's two.
  SharedState state;
  state.clock = [] { return DateTime{2026, 12, 12, 13, 5, 25}; };
  state.fetch = [&list](const Text&) { return ByteSet(list); };
  CollectCycle(state, "abc");
  CollectCycle(state, "abc");
  EXPECT_EQ(Utf8(state.latest.Get()), "13:05:25 新增 0 个 ID（本页 2 个）");
  state.fetch = {};
  CollectCycle(state, "abc");
  EXPECT_EQ(Utf8(state.latest.Get()), "13:05:25 网页：获取失败：没有响应；客户端列表：获取失败：没有响应");
}

}  // namespace
}  // namespace idwatch
