// Start-up and exit: the state a window starts with, fetching through the
// real HTTP layer, and the end of the process while a cycle still waits.
#include "app/program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "base/codepage.h"
#include "collector/collect_cycle.h"
#include "collector/forum_address.h"
#include "tests/support/fake_main_window.h"
#include "http/inet.h"
#include "tests/support/gzip_body.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/thread_list_page.h"

namespace idwatch {
namespace {

TEST(StartUp, CyclesFetchThroughTheHttpLayerAndDecodeUtf8Pages) {
  test::RawHttpServer server;
  server.Script(test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                                   ThreadListPageUtf8({"alice", "张三", "alice"}, ColonForm::Ascii)));
  const std::shared_ptr<SharedState> state = StartUp();
  ASSERT_TRUE(state->fetch);
  EXPECT_EQ(state->list.RowCount(), 0);

  // The address names the host the program was built for; the request goes
  // to the test server instead, with the same path and query.
  const Fetch real = state->fetch;
  state->fetch = [&](const Text& address) {
    const std::string prefix = "http://" + std::string(ForumHost());
    EXPECT_EQ(address.Bytes().substr(0, prefix.size()), prefix);
    return real(Text(server.Address(address.Bytes().substr(prefix.size()))));
  };
  CollectCycle(*state, TextFromUtf8("李 四"));

  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].requestLine, "GET /f?kw=%E6%9D%8E%20%E5%9B%9B&ie=utf-8 HTTP/1.1");
  EXPECT_EQ(state->list.ColumnLines(1), TextFromUtf8("张三\r\nalice\r\n"));
}

// A small multipart body in the client list's form: one part named "data",
// its bytes not text.
std::string MultipartBody(const std::string& message) {
  return "---*_r1999\r\nContent-Disposition: form-data; name=\"data\"; filename=\"file\"\r\n\r\n" + message +
         "\r\n---*_r1999--\r\n";
}

FetchRequest RawPost(const std::string& address, const std::string& body) {
  return {.address = Text(address),
          .postBytes = ByteSet(std::string(body)),
          .headers = Text("x_bd_data_type: protobuf\r\nContent-Type: multipart/form-data; boundary=-*_r1999"),
          .rawBody = true};
}

TEST(StartUp, ARawPostGoesOutAsGivenWithoutCookiesAndItsGzipReplyComesBackDecodedAndRaw) {
  test::RawHttpServer server;
  const std::string cookie = "page" + std::to_string(server.Port()) + "=1";
  const std::string reply = std::string("\x0A\x02\x08\x00\x12\x10", 6) + "charset=utf-8 \xE4\xBD\xA0!";
  const std::string replies[] = {
      test::HttpResponse("HTTP/1.1 200 OK", {"Set-Cookie: " + cookie + "; path=/"}, "page"),
      test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8", "Content-Encoding: gzip"},
                         test::Gzip(reply)),
      test::HttpResponse("HTTP/1.1 200 OK", {}, "page"),
  };
  for (const std::string& bytes : replies) server.Script(bytes);
  const std::shared_ptr<SharedState> state = StartUp();

  FetchReply page;
  EXPECT_EQ(state->fetch(Text(server.Address("/f?kw=x&ie=utf-8")), page).Bytes(), "page");
  const std::string message("\x0A\x1B\x0A\x06\xE6\x9D\x8E\xE6\xAF\x85\x10\x32\x18\x37\x00\r\n", 18);
  FetchReply raw;
  ByteSet body = state->fetch(RawPost(server.Address("/c/f/frs/page?cmd=301001"), MultipartBody(message)), raw);
  FetchReply again;
  state->fetch(Text(server.Address("/f?kw=x&ie=utf-8")), again);

  EXPECT_EQ(body.Bytes(), reply);
  EXPECT_TRUE(raw.responded);
  EXPECT_EQ(raw.status, 200);
  EXPECT_EQ(raw.failure, FetchFailure::kNone);
  EXPECT_FALSE(raw.cutShort);
  EXPECT_FALSE(raw.tooLarge);

  const std::vector<test::RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  const test::RecordedRequest& post = requests[1];
  EXPECT_EQ(post.requestLine, "POST /c/f/frs/page?cmd=301001 HTTP/1.1");
  EXPECT_EQ(post.Header("x_bd_data_type"), "protobuf");
  EXPECT_EQ(post.Header("Content-Type"), "multipart/form-data; boundary=-*_r1999");
  EXPECT_EQ(post.Header("Content-Length"), std::to_string(MultipartBody(message).size()));
  EXPECT_EQ(post.Header("Accept-Encoding"), "gzip");
  EXPECT_EQ(post.Header("Cookie"), std::nullopt);
  EXPECT_EQ(post.body, MultipartBody(message));
  // The caller's lines first, in their order, then the routine's own.
  std::vector<std::string> names;
  for (const std::string& name : post.HeaderNames()) {
    if (name != "Host" && name != "User-Agent" && name != "Content-Length" && name != "Connection" &&
        name != "Cache-Control" && name != "Pragma") {
      names.push_back(name);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"x_bd_data_type", "Content-Type", "Referer", "Accept",
                                             "Accept-Language", "Accept-Encoding"}));
  // The page's requests are as they were: no gzip asked for, and the cookie
  // the first page set is in the layer's store (so the POST left it out).
  for (std::size_t i : {0u, 2u}) {
    EXPECT_EQ(requests[i].Header("Accept-Encoding"), std::nullopt) << i;
  }
  EXPECT_NE(requests[2].Header("Cookie").value_or("").find(cookie), std::string::npos);
  // What crossed the wire is what the server wrote: the gzip reply as it was.
  EXPECT_EQ(server.BytesSent(), replies[0].size() + replies[1].size() + replies[2].size());
}

TEST(StartUp, ARawReplyCutShortOrTooLargeIsToldAsSuch) {
  test::RawHttpServer server;
  SetInetTimeouts({.connectMs = 5000, .sendMs = 1500, .receiveMs = 1500});
  const std::string part(2000, 'p');
  struct Case {
    const char* name;
    test::ScriptedReply reply;
    std::string body;
    bool cutShort;
    bool tooLarge;
  } cases[] = {
      {"reset mid-body",
       {.bytes = test::HttpResponse("HTTP/1.1 200 OK", {"Content-Length: 9000"}, part),
        .then = test::ScriptedReply::Then::Reset},
       part, true, false},
      {"gzip bomb",
       {.bytes = test::HttpResponse("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, test::GzipRun('A', 40u << 20))},
       "", false, true},
  };
  const std::shared_ptr<SharedState> state = StartUp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Script(c.reply);
    FetchReply reply;
    std::string body(state->fetch(RawPost(server.Address("/c"), MultipartBody("m")), reply).Bytes());
    EXPECT_TRUE(reply.responded);
    EXPECT_EQ(reply.cutShort, c.cutShort);
    EXPECT_EQ(reply.tooLarge, c.tooLarge);
    // A reset may drop bytes that had arrived but were not read yet.
    EXPECT_LE(body.size(), c.body.size());
    EXPECT_EQ(body, c.body.substr(0, body.size()));
  }
  SetInetTimeouts({});
}

TEST(StartUp, AFetchThatFailsGivesTheEmptyPage) {
  test::RefusingPort refusing;
  const std::shared_ptr<SharedState> state = StartUp();
  const Text address("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/f?kw=abc&ie=utf-8");
  EXPECT_TRUE(state->fetch(address).IsEmpty());
}

TEST(EndProgram, EndsAtOnceWhileCyclesWaitForAServerThatNeverAnswers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto endWhileFetching = [] {
    test::RawHttpServer server;
    server.ScriptForever({"", test::ScriptedReply::Then::Stall});
    const Fetch real = StartUp()->fetch;
    FakeMainWindow window([&](const Text&) { return real(Text(server.Address("/f?kw=abc&ie=utf-8"))); });
    window.延时().SetText("10");
    window.贴吧().SetText("abc");
    OnCheckClicked(window);
    for (int tick = 0; tick < 9; ++tick) window.Tick();
    if (!server.WaitForRequests(10, std::chrono::seconds(20))) std::_Exit(1);
    EndProgram(window, 7);
  };
  EXPECT_EXIT(endWhileFetching(), ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace idwatch
