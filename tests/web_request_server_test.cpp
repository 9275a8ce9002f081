// WebRequest through the platform's real HTTP layer against the raw test
// server: what goes over the wire and what comes back, on both platforms.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/inet.h"
#include "http/web_request.h"
#include "tests/support/gzip_body.h"
#include "tests/support/raw_http_server.h"

namespace idwatch {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;
using idwatch::test::ChunkedBody;
using idwatch::test::Gzip;
using idwatch::test::GzipRun;
using idwatch::test::HttpResponse;
using idwatch::test::RawHttpServer;
using idwatch::test::RefusingPort;
using idwatch::test::ScriptedReply;

const std::string kAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; KORVI; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
    ".NET CLR 3.5.21022)";
const std::string kUtf8 = "\xE6\x9C\x80\xE5\x90\x8E\xE5\x9B\x9E\xE5\xA4\x8D\xE4\xBA\xBA";  // the marker text
const std::string kCp936 = "\xD7\xEE\xBA\xF3\xBB\xD8\xB8\xB4\xC8\xCB";

#ifdef _WIN32
constexpr bool kWine = true;  // the Windows tests run under Wine
#else
constexpr bool kWine = false;
#endif

std::string S(const Text& text) { return std::string(text.Bytes()); }
std::string B(const ByteSet& bytes) { return std::string(bytes.Bytes()); }

class WebRequestServer : public ::testing::Test {
 protected:
  void SetUp() override { SetInetTimeouts({.connectMs = 5000, .sendMs = 1500, .receiveMs = 1500}); }
  void TearDown() override { SetInetTimeouts({}); }

  Text Address(const std::string& pathAndQuery) const { return Text(server.Address(pathAndQuery)); }

  RawHttpServer server;
};

TEST_F(WebRequestServer, PlainGetSendsTheDefaultAgentAndLinesInOrder) {
  server.Script(HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html"}, "<p>page</p>"));
  const Text address = Address("/f?kw=%E5%90%A7&ie=utf-8");
  ByteSet body = WebRequest(address);

  EXPECT_EQ(B(body), "<p>page</p>");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "GET /f?kw=%E5%90%A7&ie=utf-8 HTTP/1.1");
  EXPECT_THAT(requests[0].Header("User-Agent"), Optional(kAgent));
  EXPECT_THAT(requests[0].Header("Referer"), Optional(S(address)));
  EXPECT_THAT(requests[0].Header("Accept"), Optional(std::string("*/*")));
  EXPECT_THAT(requests[0].Header("Accept-Language"), Optional(std::string("zh-cn")));
  EXPECT_THAT(requests[0].Header("Content-Type"), Optional(std::string("application/x-www-form-urlencoded")));
  std::vector<std::string> ours;
  for (const std::string& name : requests[0].HeaderNames()) {
    if (name == "Referer" || name == "Accept" || name == "Accept-Language" || name == "Content-Type") {
      ours.push_back(name);
    }
  }
  EXPECT_THAT(ours, ElementsAre("Referer", "Accept", "Accept-Language", "Content-Type"));
}

TEST_F(WebRequestServer, PostSendsTheTextAsItsBody) {
  server.Script(HttpResponse("HTTP/1.1 200 OK", {}, "posted"));
  Text form = "a=1&b=2";
  ByteSet postBytes;
  ByteSet body = WebRequest(Address("/post"), {.method = 1, .postText = &form, .postBytes = &postBytes});
  EXPECT_EQ(B(body), "posted");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "POST /post HTTP/1.1");
  EXPECT_EQ(requests[0].body, "a=1&b=2");
  EXPECT_EQ(B(postBytes), "a=1&b=2");
}

TEST_F(WebRequestServer, CookiesLocationAndRawHeadersComeBack) {
  const std::string block =
      "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\nLocation: /there\r\n"
      "Content-Length: 2\r\n\r\n";
  server.Script(block + "ok");
  Text returned, location, raw;
  ByteSet body = WebRequest(Address("/c"), {.returnedCookies = &returned, .returnedLocation = &location,
                                            .rawHeaders = &raw});
  EXPECT_EQ(B(body), "ok");
  EXPECT_EQ(S(returned), "a=1; b=2; ");
  EXPECT_EQ(S(location), "/there");
  EXPECT_EQ(S(raw), block);
}

TEST_F(WebRequestServer, AUtf8DeclarationConvertsTheBody) {
  struct Case {
    const char* name;
    std::string reply;
    std::string expected;
  } cases[] = {
      {"in the header", HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"}, kUtf8), kCp936},
      {"in capitals", HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=UTF-8"}, kUtf8), kCp936},
      {"in the body", HttpResponse("HTTP/1.1 200 OK", {}, "<meta charset=utf-8>" + kUtf8),
       "<meta charset=utf-8>" + kCp936},
      {"chunked", HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8",
                                                   "Transfer-Encoding: chunked"}, ChunkedBody(kUtf8 + kUtf8, 4)),
       kCp936 + kCp936},
      {"none", HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html"}, kUtf8), kUtf8},
  };
  for (const Case& c : cases) {
    server.Script(c.reply);
    EXPECT_EQ(B(WebRequest(Address("/page"))), c.expected) << c.name;
  }
}

TEST_F(WebRequestServer, LargeBodiesArriveWholeUpToTheBound) {
  std::string big(1 << 20, 'm');
  big.back() = 'z';
  server.Script(HttpResponse("HTTP/1.1 200 OK", {}, big));
  EXPECT_TRUE(WebRequest(Address("/big")).Bytes() == big);

  // A server that never stops sending: the routine gives up at 32 MiB.
  server.Script(ScriptedReply{.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n",
                              .then = ScriptedReply::Then::Endless,
                              .endlessPiece = std::string(16384, 'e')});
  Text raw;
  WebRequestReport report;
  EXPECT_TRUE(WebRequest(Address("/endless"), {.rawHeaders = &raw, .report = &report}).IsEmpty());
  EXPECT_EQ(S(raw), "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
  EXPECT_TRUE(report.tooLarge);
  EXPECT_FALSE(report.cutShort);
  EXPECT_EQ(report.status, 200);
}

TEST_F(WebRequestServer, A301IsFollowedByTheRoutineAndA302ByTheLayer) {
  // noRedirect: the layer hands the 301 up, and the routine follows it
  // through a direct session without the layer's cookie store.
  server.Script(HttpResponse("HTTP/1.1 301 Moved Permanently",
                             {"Location: " + server.Address("/new?z"), "Set-Cookie: seen301=1; path=/"}, ""));
  server.Script(HttpResponse("HTTP/1.1 200 OK", {}, "new"));
  Text raw;
  EXPECT_EQ(B(WebRequest(Address("/old"), {.noRedirect = true, .rawHeaders = &raw})), "new");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].requestLine, "GET /old HTTP/1.1");
  EXPECT_EQ(requests[1].requestLine, "GET /new?z HTTP/1.1");
  EXPECT_THAT(requests[1].Header("Referer"), Optional(server.Address("/old")));
  EXPECT_EQ(requests[1].Header("Cookie"), std::nullopt);
  EXPECT_EQ(S(raw), "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n");

  RawHttpServer other;
  other.Script(HttpResponse("HTTP/1.1 302 Found", {"Location: /found"}, "moved"));
  other.Script(HttpResponse("HTTP/1.1 200 OK", {}, "found"));
  EXPECT_EQ(B(WebRequest(Text(other.Address("/start")))), "found");
  ASSERT_EQ(other.Requests().size(), 2u);
  EXPECT_EQ(other.Requests()[1].requestLine, "GET /found HTTP/1.1");
}

TEST_F(WebRequestServer, AHeaderBlockOver5000BytesIsNotRead) {
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) lines.push_back("Set-Cookie: c" + std::to_string(i) + "=" + std::string(90, 'v') + ";");
  server.Script(HttpResponse("HTTP/1.1 200 OK", lines, "body"));
  Text returned, location, raw;
  ByteSet body = WebRequest(Address("/many"), {.returnedCookies = &returned, .returnedLocation = &location,
                                               .rawHeaders = &raw});
  EXPECT_EQ(B(body), "body");
  EXPECT_EQ(S(raw), std::string(5000, ' '));
  EXPECT_EQ(S(location), std::string(5000, ' '));
  EXPECT_EQ(S(returned), "");
}

TEST_F(WebRequestServer, FailuresGiveTheEmptyByteSet) {
  RefusingPort refusing;
  Text headers, raw;
  EXPECT_TRUE(WebRequest(Text("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/x"),
                         {.headers = &headers, .rawHeaders = &raw})
                  .IsEmpty());
  EXPECT_EQ(S(raw), std::string(5000, ' '));
  EXPECT_EQ(S(headers).rfind("Referer: http://127.0.0.1:", 0), 0u);

  // Never answers: bounded by the layer's time-outs.
  server.Script(ScriptedReply{.bytes = "", .then = ScriptedReply::Then::Stall});
  EXPECT_TRUE(WebRequest(Address("/silent")).IsEmpty());
}

TEST_F(WebRequestServer, TheReportTellsTheFinalStatusOrWhyThereWasNone) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    bool responded;
    int status;
    NoResponseReason reason;
  };
  const Case cases[] = {
      {"ok", {HttpResponse("HTTP/1.1 200 OK", {}, "page")}, true, 200, NoResponseReason::kNone},
      {"forbidden", {HttpResponse("HTTP/1.1 403 Forbidden", {}, "no")}, true, 403, NoResponseReason::kNone},
      {"http/1.0 error", {HttpResponse("HTTP/1.0 503 Busy", {}, "")}, true, 503, NoResponseReason::kNone},
#ifdef _WIN32
      // Wine's WinInet reports a receive time-out as a connection aborted.
      {"silent", {.bytes = "", .then = ScriptedReply::Then::Stall}, false, 0, NoResponseReason::kOther},
#else
      {"silent", {.bytes = "", .then = ScriptedReply::Then::Stall}, false, 0, NoResponseReason::kTimedOut},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Script(c.reply);
    WebRequestReport report;
    WebRequest(Address("/r"), {.report = &report});
    EXPECT_EQ(report.responded, c.responded);
    EXPECT_EQ(report.status, c.status);
    EXPECT_EQ(report.reason, c.reason) << "layer error " << report.layerError;
  }

  // The status is the final response's, after the layer's redirect and the
  // routine's own 301.
  server.Script(HttpResponse("HTTP/1.1 302 Found", {"Location: " + server.Address("/next")}, ""));
  server.Script(HttpResponse("HTTP/1.1 301 Moved Permanently", {"Location: " + server.Address("/last")}, ""));
  server.Script(HttpResponse("HTTP/1.1 404 Not Found", {}, "gone"));
  WebRequestReport chained;
  EXPECT_EQ(B(WebRequest(Address("/first"), {.report = &chained})), "gone");
  EXPECT_TRUE(chained.responded);
  EXPECT_EQ(chained.status, 404);

  RefusingPort refusing;
  WebRequestReport refused;
  EXPECT_TRUE(WebRequest(Text("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/x"), {.report = &refused})
                  .IsEmpty());
  EXPECT_FALSE(refused.responded);
  EXPECT_EQ(refused.reason, NoResponseReason::kRefused);
  EXPECT_EQ(refused.layerError, ERROR_INTERNET_CANNOT_CONNECT);
}

TEST_F(WebRequestServer, AReplyThatIsNotHttpCountsAsNoResponse) {
  for (const char* reply : {"garbage without any status line\r\n\r\nbody", "HTTP/1.1 20 OK\r\n\r\n",
                            "\r\n\r\n"}) {
    SCOPED_TRACE(reply);
    server.Script(reply);
    WebRequestReport report;
    Text raw;
    WebRequest(Address("/junk"), {.rawHeaders = &raw, .report = &report});
    EXPECT_FALSE(report.responded) << S(raw).substr(0, 200);
    EXPECT_EQ(report.status, 0);
    EXPECT_NE(report.reason, NoResponseReason::kNone);
  }
}

TEST_F(WebRequestServer, ABodyCutShortGivesWhatArrivedAndSaysSo) {
  std::string part(3000, 'p');
  for (std::size_t i = 0; i < part.size(); ++i) part[i] = static_cast<char>('a' + (i * 7) % 26);
  const std::string gzip = Gzip(part);
  const std::string head = HttpResponse("HTTP/1.1 200 OK", {"Content-Length: 100000"}, "");
  struct Case {
    const char* name;
    ScriptedReply reply;
    bool cutShort;
    bool whole = false;  // the body arrives whole
  } cases[] = {
      {"reset mid-body", {.bytes = head + part, .then = ScriptedReply::Then::Reset}, true},
      {"stalled mid-body", {.bytes = head + part, .then = ScriptedReply::Then::Stall}, true},
      {"closed mid-body", {.bytes = head + part}, true},
      // Wine's WinInet takes a reset inside a chunked or a decoded body for
      // the body's end and tells nothing, and no length is there to compare.
      {"reset mid-chunk",
       {.bytes = HttpResponse("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "2000\r\n" + part),
        .then = ScriptedReply::Then::Reset},
       !kWine},
      {"gzip, reset mid-body",
       {.bytes = HttpResponse("HTTP/1.1 200 OK", {"Content-Encoding: gzip", "Content-Length: 100000"},
                              gzip.substr(0, gzip.size() / 2)),
        .then = ScriptedReply::Then::Reset},
       !kWine},
      {"whole", {.bytes = HttpResponse("HTTP/1.1 200 OK", {}, part)}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Script(c.reply);
    WebRequestReport report;
    // Raw and with gzip, as the client list asks; the page's request reads
    // the body the same way.
    std::string body = B(WebRequest(Address("/cut"), {.report = &report, .rawBody = true, .acceptGzip = true}));
    EXPECT_TRUE(report.responded);
    EXPECT_EQ(report.status, 200);
    EXPECT_EQ(report.cutShort, c.cutShort) << "layer error " << report.layerError;
    EXPECT_FALSE(report.tooLarge);
    // A reset may drop bytes that had arrived but were not read yet.
    EXPECT_LE(body.size(), part.size());
    EXPECT_EQ(body, part.substr(0, body.size()));
    if (c.whole) {
      EXPECT_EQ(body, part);
    }
  }
}

TEST_F(WebRequestServer, AGzipReplyIsDecodedAndItsDecodedBytesAreCounted) {
  const std::string text = "<p>\xE4\xBD\xA0 charset=utf-8</p>" + std::string(5000, 'z') + "\x00\xFF end";
  const std::string run(3u << 20, 'r');
  std::string varied(3000, ' ');
  for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<char>(0x80 + (i * 7) % 128);
  struct Case {
    const char* name;
    std::string reply;
    std::string body;  // the body returned
    bool tooLarge;
  } cases[] = {
      {"gzip", HttpResponse("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, Gzip(text)), text, false},
      {"gzip, chunked",
       HttpResponse("HTTP/1.1 200 OK", {"Content-Encoding: gzip", "Transfer-Encoding: chunked"},
                    ChunkedBody(Gzip(text), 100)),
       text, false},
      {"3 MiB from 60 KB", HttpResponse("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, GzipRun('r', run.size())),
       run, false},
      // Its Content-Length counts the coded bytes, more than the text's.
      {"gzip larger than its text",
       HttpResponse("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, Gzip(varied)), varied, false},
      {"not compressed after all", HttpResponse("HTTP/1.1 200 OK", {}, text), text, false},
      // 250 KB that would inflate to 40 MiB: cut off at the limit.
      {"gzip bomb", HttpResponse("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, GzipRun('A', 40u << 20)), "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Script(c.reply);
    WebRequestReport report;
    ByteSet body = WebRequest(Address("/z"), {.report = &report, .rawBody = true, .acceptGzip = true});
    EXPECT_TRUE(B(body) == c.body) << body.Bytes().size() << " bytes";
    EXPECT_EQ(report.status, 200);
    EXPECT_EQ(report.tooLarge, c.tooLarge);
    EXPECT_FALSE(report.cutShort) << "layer error " << report.layerError;
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_THAT(server.Requests().back().Header("Accept-Encoding"), Optional(std::string("gzip")));
  }

  // Without acceptGzip nothing asks for gzip, and a server that sends it
  // anyway has its bytes passed up as they came.
  RawHttpServer other;
  const std::string gzip = Gzip(text);
  other.Script(HttpResponse("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, gzip));
  EXPECT_TRUE(B(WebRequest(Text(other.Address("/page")))) == gzip);
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_EQ(other.Requests()[0].Header("Accept-Encoding"), std::nullopt);
}

TEST_F(WebRequestServer, ARawBodyIsNeverConverted) {
  const std::string body = "\x0A\x13" "charset=utf-8 " + kUtf8 + "\x80\xFF";
  server.Script(HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"}, body));
  EXPECT_EQ(B(WebRequest(Address("/raw"), {.rawBody = true})), body);
  server.Script(HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8", "Content-Encoding: gzip"},
                             Gzip(body)));
  EXPECT_EQ(B(WebRequest(Address("/raw"), {.rawBody = true, .acceptGzip = true})), body);
}

}  // namespace
}  // namespace idwatch
