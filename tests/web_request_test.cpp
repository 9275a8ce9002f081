// WebRequest over the scripted fake layer: the exact calls it makes and what
// it makes of the answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/codepage.h"
#include "http/web_request.h"
#include "tests/support/fake_inet.h"

namespace idwatch {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using idwatch::test::FakeExchange;
using idwatch::test::FakeInet;

// Drives WebRequest through the scripted FakeInet layer and checks two things: the exact layer
// calls it makes, as the text the fake records, and what it hands back (body, raw header block,
// location, cookies and report). Each Script call queues one exchange, taken in order, so a
// redirect test scripts one exchange per hop. The fake names handles h1, h2 and onward as they
// open, three per exchange. CallsTo filters the recorded texts by operation, and S and B turn Text
// and ByteSet into std::string for comparison. kAgent is the agent sent when the caller's headers
// name none.
const std::string kAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; KORVI; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
    ".NET CLR 3.5.21022)";
// The default lines as they appear inside a recorded call: the fake writes each CR LF as the four
// characters \r\n, so this is escaped while kOk, compared with returned text, is not.
const std::string kDefaultLines =
    "\\r\\nAccept: */*\\r\\nAccept-Language: zh-cn\\r\\nContent-Type: application/x-www-form-urlencoded";
// The smallest successful header block; its final CR LF pair is the blank line that ends it.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";

// Tests compare through these plain strings, so gmock matchers and EXPECT_EQ work on std::string
// alone.
std::string S(const Text& text) { return std::string(text.Bytes()); }
std::string B(const ByteSet& bytes) { return std::string(bytes.Bytes()); }

// Each line passed in `more` must end in its own CR LF; the last "\r\n" added here is the blank
// line closing the block. For example, Moved("/p") gives the status line, "Location: /p" and an
// empty line.
std::string Moved(const std::string& location, const std::string& more = "") {
  return "HTTP/1.1 301 Moved Permanently\r\nLocation: " + location + "\r\n" + more + "\r\n";
}

// The calls whose text begins with `operation`.
std::vector<std::string> CallsTo(const FakeInet& inet, const std::string& operation) {
  std::vector<std::string> found;
  for (const std::string& call : inet.CallTexts()) {
    // Appending "(" keeps an operation from matching a longer name with the same prefix, and rfind
    // at position 0 tests only the start; recorded order is kept.
    if (call.rfind(operation + "(", 0) == 0) found.push_back(call);
  }
  return found;
}

TEST(WebRequest, PlainGetMakesExactlyTheseCalls) {
  FakeInet inet;
  inet.Script({.rawHeaders = kOk, .body = "<p>hi</p>"});
  ByteSet body = WebRequest("http://a.test/f?kw=x&ie=utf-8", {.inet = &inet});

  EXPECT_EQ(B(body), "<p>hi</p>");
  EXPECT_THAT(inet.CallTexts(),
              ElementsAre("InternetOpenA(\"" + kAgent + "\", 1, null, null, 0) -> h1",
                          "InternetConnectA(h1, \"a.test\", 80, null, null, 3, 0, 0) -> h2",
                          "HttpOpenRequestA(h2, \"GET\", \"/f?kw=x&ie=utf-8\", \"HTTP/1.1\", null, null, 0x80004010, "
                          "0) -> h3",
                          "HttpSendRequestA(h3, \"Referer: http://a.test/f?kw=x&ie=utf-8" + kDefaultLines +
                              "\", 124, null, 0) -> true",
                          "InternetReadFile(h3, 1024) -> 9", "InternetReadFile(h3, 1024) -> 0",
                          "HttpQueryInfoA(h3, 22, 5000, null) -> true", "InternetCloseHandle(h3) -> true",
                          "InternetCloseHandle(h2) -> true", "InternetCloseHandle(h1) -> true"));
}

// The flags column shows how each switch moves the request flags. Cookie mode adds 0x00080000
// (0x80004010 to 0x80084010), and noRedirect adds 0x00200000. For https both together give
// 0x80800010 + 0x00080000 + 0x00200000 = 0x80A80010. Port 65617 arrives as 81 because 65617 -
// 65536 = 81.
TEST(WebRequest, FlagsFollowSchemeCookieModeAndRedirectSwitch) {
  struct Case {
    const char* address;
    bool cookieMode;
    bool noRedirect;
    const char* connect;
    const char* flags;
  } cases[] = {
      {"http://a.test/", false, false, "\"a.test\", 80", "0x80004010"},
      {"HTTPS://a.test/", false, false, "\"a.test\", 443", "0x80800010"},
      {"https://a.test:8443/", false, false, "\"a.test\", 8443", "0x80800010"},
      {"httpshop.test/", false, false, "\"httpshop.test\", 443", "0x80800010"},
      {"http://a.test/", true, false, "\"a.test\", 80", "0x80084010"},
      {"http://a.test/", false, true, "\"a.test\", 80", "0x80204010"},
      {"https://a.test/", true, true, "\"a.test\", 443", "0x80A80010"},
      // A port beyond 16 bits goes through as the layer's port parameter takes it.
      {"http://a.test:65617/", false, false, "\"a.test\", 81", "0x80004010"},
  };
  for (const Case& c : cases) {
    FakeInet inet;
    inet.Script({.rawHeaders = kOk});
    Text jar;
    // A null cookies pointer is what turns cookie mode off; the jar's content does not matter
    // here.
    WebRequest(c.address, {.cookies = c.cookieMode ? &jar : nullptr, .noRedirect = c.noRedirect, .inet = &inet});
    // Asserted first so that the [0] below never indexes an empty vector.
    ASSERT_EQ(CallsTo(inet, "InternetConnectA").size(), 1u) << c.address;
    EXPECT_EQ(CallsTo(inet, "InternetConnectA")[0], std::string("InternetConnectA(h1, ") + c.connect +
                                                        ", null, null, 3, 0, 0) -> h2")
        << c.address;
    EXPECT_THAT(CallsTo(inet, "HttpOpenRequestA")[0], ::testing::HasSubstr(std::string(", ") + c.flags + ", 0)"))
        << c.address << " cookieMode=" << c.cookieMode << " noRedirect=" << c.noRedirect;
  }
}

// The agent comes from a "user-agent" line matched without regard to case. Its value is everything
// after the first ":", with the leading space dropped, to the end of the whole text. The default
// lines are left out only when a "Referer:" with that exact case is already present. A caller's
// Cookie line does not stop the routine from appending its own.
TEST(WebRequest, UserAgentAndDefaultLinesComeFromTheCallersHeaders) {
  struct Case {
    std::string headers;
    std::string cookies;
    std::string agent;
    std::string sent;  // the header text as the fake writes it
  } cases[] = {
      {"", "", kAgent, "Referer: http://a.test/x" + kDefaultLines},
      {"User-Agent: abc", "", "abc", "User-Agent: abc\\r\\nReferer: http://a.test/x" + kDefaultLines},
      {"user-agent: abc\r\nX: y", "", "abc", "user-agent: abc\\r\\nX: y\\r\\nReferer: http://a.test/x" + kDefaultLines},
      // The value runs to the end of the text: everything after the first ":".
      {"X: y\r\nUser-Agent: abc", "", "y\\r\\nUser-Agent: abc",
       "X: y\\r\\nUser-Agent: abc\\r\\nReferer: http://a.test/x" + kDefaultLines},
      // A lower-case referer is not the routine's "Referer:".
      {"referer: x", "", kAgent, "referer: x\\r\\nReferer: http://a.test/x" + kDefaultLines},
      {"Referer: r\r\nAccept: a/b\r\nAccept-Language: en\r\nContent-Type: t/u", "", kAgent,
       "Referer: r\\r\\nAccept: a/b\\r\\nAccept-Language: en\\r\\nContent-Type: t/u"},
      // A cookie line of the caller and the routine's own: both are sent.
      {"Cookie: a=1", "b=2", kAgent,
       "Cookie: a=1\\r\\nReferer: http://a.test/x" + kDefaultLines + "\\r\\nCookie: b=2"},
  };
  for (const Case& c : cases) {
    FakeInet inet;
    inet.Script({.rawHeaders = kOk});
    Text headers(c.headers);
    Text jar(c.cookies);
    // An empty cookie string in the table means no jar at all, so no Cookie line is added.
    WebRequest("http://a.test/x", {.cookies = c.cookies.empty() ? nullptr : &jar, .headers = &headers, .inet = &inet});
    EXPECT_EQ(CallsTo(inet, "InternetOpenA")[0], "InternetOpenA(\"" + c.agent + "\", 1, null, null, 0) -> h1")
        << c.headers;
    std::string send = CallsTo(inet, "HttpSendRequestA")[0];
    // Cuts the recorded call at the first `", `, which follows the quoted header text, so only the
    // header argument is compared.
    EXPECT_EQ(send.substr(0, send.find("\", ") + 1), "HttpSendRequestA(h3, \"" + c.sent + "\"") << c.headers;
    // The length argument equals the size of the caller's variable after the call. This shows the
    // composed header text is written back into it and its unescaped size is what gets sent.
    EXPECT_EQ(S(headers).size(), std::stoul(send.substr(send.find("\", ") + 3))) << c.headers;
  }
}

// The second call finds "Referer:" already in the shared header text from the first, so it adds no
// defaults. It still appends another Cookie line, giving two identical ones.
TEST(WebRequest, HeadersGainTheDefaultLinesOnlyOnceButACookieLineEveryTime) {
  FakeInet inet;
  inet.Script({.rawHeaders = kOk});
  inet.Script({.rawHeaders = kOk});
  Text headers;
  Text jar = "s=1";
  WebRequest("http://a.test/x", {.cookies = &jar, .headers = &headers, .inet = &inet});
  WebRequest("http://a.test/y", {.cookies = &jar, .headers = &headers, .inet = &inet});
  EXPECT_EQ(S(headers), "Referer: http://a.test/x\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\nCookie: s=1\r\nCookie: s=1");
}

// Method 0 sends GET with no body, 1 sends POST and 2 sends GET with a body. Non-empty postBytes
// win over postText. An empty postBytes is filled from postText when a body is sent, and method 0
// leaves it empty. An empty body still goes out as "" of length 0, not as null.
TEST(WebRequest, MethodChoosesTheVerbAndWhetherABodyIsSent) {
  struct Case {
    int method;
    std::string postText;
    std::string postBytes;
    std::string verb;
    std::string sentBody;  // as the fake writes it
    std::string postBytesAfter;
  } cases[] = {
      {0, "a=1", "", "GET", "null, 0", ""},
      {1, "a=1&b=2", "", "POST", "\"a=1&b=2\", 7", "a=1&b=2"},
      {2, "a=1&b=2", "", "GET", "\"a=1&b=2\", 7", "a=1&b=2"},
      {1, "ignored", std::string("x\0y", 3), "POST", "\"x\\x00y\", 3", std::string("x\0y", 3)},
      {1, "", "", "POST", "\"\", 0", ""},
  };
  for (const Case& c : cases) {
    FakeInet inet;
    inet.Script({.rawHeaders = kOk});
    Text postText(c.postText);
    ByteSet postBytes(c.postBytes);
    WebRequest("http://a.test/x", {.method = c.method, .postText = &postText, .postBytes = &postBytes, .inet = &inet});
    EXPECT_THAT(CallsTo(inet, "HttpOpenRequestA")[0], ::testing::HasSubstr("(h2, \"" + c.verb + "\", ")) << c.method;
    EXPECT_THAT(CallsTo(inet, "HttpSendRequestA")[0], ::testing::EndsWith(", " + c.sentBody + ") -> true"))
        << c.method;
    // A body with an embedded NUL goes through whole, at its full length of 3.
    EXPECT_EQ(B(postBytes), c.postBytesAfter) << c.method;
  }
}

// Each case makes one handle fail to open. Only the handles opened before it are closed, newest
// first. No output variable is touched, so composing headers and filling postBytes from postText
// both happen only after all three handles exist.
TEST(WebRequest, AHandleThatCannotBeHadClosesTheOthersAndChangesNothing) {
  struct Case {
    FakeExchange exchange;
    std::vector<std::string> closed;
  } cases[] = {
      {{.sessionFails = true}, {}},
      {{.connectionFails = true}, {"InternetCloseHandle(h1) -> true"}},
      {{.requestFails = true}, {"InternetCloseHandle(h2) -> true", "InternetCloseHandle(h1) -> true"}},
  };
  for (const Case& c : cases) {
    FakeInet inet;
    inet.Script(c.exchange);
    Text headers = "X: 1";
    Text raw = "before";
    Text location;
    ByteSet postBytes;
    Text postText = "p";
    // Method 1 with a postText would normally fill postBytes; its emptiness afterwards shows the
    // failure came first.
    ByteSet body = WebRequest("http://a.test/x", {.method = 1,
                                                  .postText = &postText,
                                                  .headers = &headers,
                                                  .returnedLocation = &location,
                                                  .postBytes = &postBytes,
                                                  .rawHeaders = &raw,
                                                  .inet = &inet});
    EXPECT_TRUE(body.IsEmpty());
    EXPECT_EQ(CallsTo(inet, "InternetCloseHandle"), c.closed);
    // Every handle the fake handed out has been closed by the time the call returns.
    EXPECT_EQ(inet.OpenHandles(), 0u);
    EXPECT_EQ(S(headers), "X: 1");
    EXPECT_EQ(S(raw), "before");
    EXPECT_EQ(S(location), "");
    EXPECT_TRUE(postBytes.IsEmpty());
  }
}

// When no header block can be had, the raw header variable is filled with 5000 spaces. The query
// buffer is 5000 bytes and includes the terminating NUL, so a 4999-byte block fits and a 5000-byte
// one does not.
TEST(WebRequest, NoHeaderBlockLeavesFiveThousandSpaces) {
  // A failed send, and a block that does not fit with its NUL.
  std::string tooLong = "HTTP/1.1 200 OK\r\nX: " + std::string(4976, 'v') + "\r\n\r\n";
  // 17 (status line with CR LF) + 3 ("X: ") + 4976 + 4 (two CR LF) = 5000.
  ASSERT_EQ(tooLong.size(), 5000u);
  // The first 17 characters are "HTTP/1.1 200 OK\r\n"; one fewer 'v' brings the block to 4999.
  std::string fits = tooLong.substr(0, 17) + "X: " + std::string(4975, 'v') + "\r\n\r\n";
  ASSERT_EQ(fits.size(), 4999u);
  struct Case {
    const char* name;
    FakeExchange exchange;
    std::string location;  // on entry
    std::string raw;
    std::string locationAfter;
  } cases[] = {
      {"send fails", {.sendFails = true, .rawHeaders = kOk, .body = "x"}, "", std::string(5000, ' '),
       std::string(5000, ' ')},
      {"send fails, location kept", {.sendFails = true}, "old", std::string(5000, ' '), "old"},
      {"block too long", {.rawHeaders = tooLong}, "", std::string(5000, ' '), std::string(5000, ' ')},
      {"block just fits", {.rawHeaders = fits}, "", fits, fits},
  };
  for (const Case& c : cases) {
    FakeInet inet;
    inet.Script(c.exchange);
    Text headers;
    Text raw;
    Text location(c.location);
    ByteSet body = WebRequest("http://a.test/x", {.headers = &headers, .returnedLocation = &location,
                                                  .rawHeaders = &raw, .inet = &inet});
    EXPECT_EQ(S(raw), c.raw) << c.name;
    // A location variable empty on entry ends up holding the whole raw text, spaces or block, when
    // no location line is found. One that held text keeps it.
    EXPECT_EQ(S(location), c.locationAfter) << c.name;
    // The header text is composed even when the send fails, so the defaults are already in place.
    EXPECT_EQ(S(headers), "Referer: http://a.test/x\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                          "Content-Type: application/x-www-form-urlencoded")
        << c.name;
    EXPECT_EQ(inet.OpenHandles(), 0u) << c.name;
  }
}

// Set-Cookie is matched with its exact case, and each value runs up to its first ";". Outside
// cookie mode these values are joined as "a=1; b=2; ". A value with no ";" counts as empty, giving
// just "; ". In cookie mode the returned text has no spaces ("a=1;b=2;"), and the jar is merged:
// b=0 is replaced by b=2, a=1 is added and c=3 is kept. Both Location and Content-Location lines
// count, the last one wins, and its value is trimmed.
TEST(WebRequest, LocationAndCookiesAreReadFromTheHeaderBlock) {
  const std::string plain = "HTTP/1.1 200 OK\r\n\r\n";
  const std::string twoCookies = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n\r\n";
  struct Case {
    const char* name;
    std::string block;
    bool cookieMode;
    std::string cookiesBefore;
    std::string locationBefore;
    std::string location;
    std::string returnedCookies;
    std::string cookiesAfter;
  } cases[] = {
      {"two cookies", twoCookies, false, "", "", twoCookies, "a=1; b=2; ", ""},
      {"two cookies, cookie mode", twoCookies, true, "b=0; c=3", "", twoCookies, "a=1;b=2;", "a=1; b=2; c=3"},
      {"value without ;", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n", false, "", "x", "x", "; ", ""},
      {"lower-case name is not a cookie line", "HTTP/1.1 200 OK\r\nset-cookie: a=1;\r\n\r\n", false, "", "x", "x",
       "", ""},
      {"last location wins", "HTTP/1.1 200 OK\r\nLocation: /a\r\nContent-Location: /b \r\n\r\n", false, "", "x",
       "/b", "", ""},
      {"no location, kept", plain, false, "", "mine", "mine", "", ""},
  };
  for (const Case& c : cases) {
    FakeInet inet;
    inet.Script({.rawHeaders = c.block});
    Text jar(c.cookiesBefore);
    // Starting with "stale" shows the returned cookies are overwritten even when the response has
    // none.
    Text returned = "stale";
    Text location(c.locationBefore);
    WebRequest("http://a.test/x", {.cookies = c.cookieMode ? &jar : nullptr,
                                   .returnedCookies = &returned,
                                   .returnedLocation = &location,
                                   .inet = &inet});
    EXPECT_EQ(S(location), c.location) << c.name;
    EXPECT_EQ(S(returned), c.returnedCookies) << c.name;
    if (c.cookieMode) {
      EXPECT_EQ(S(jar), c.cookiesAfter) << c.name;
      // The Cookie line sent is the jar as it was before this response updated it.
      EXPECT_THAT(CallsTo(inet, "HttpSendRequestA")[0], ::testing::HasSubstr("\\r\\nCookie: " + c.cookiesBefore + "\""));
    }
  }
  // HeaderValue takes everything after the first ":" and trims spaces; a line with no ":" gives an
  // empty value.
  EXPECT_EQ(S(HeaderValue("X: a:b ")), "a:b");
  EXPECT_EQ(S(HeaderValue("no colon")), "");
}

// The routine follows the 301s itself even with noRedirect set. Each follow-up gets a fresh
// session through "http=" with access type 3, runs in cookie mode with its own jar, and keeps the
// caller's shared header text, so the Referer stays the first address. The body of a 301 is
// dropped, and the returned location and raw block end as those of the last exchange.
TEST(WebRequest, A301IsFollowedWithTheSameVariables) {
  FakeInet inet;
  inet.Script({.rawHeaders = Moved("http://b.test/", "Set-Cookie: m=1; path=/\r\n"), .body = "moved body"});
  inet.Script({.rawHeaders = Moved("http://c.test", "Set-Cookie: n=2; path=/\r\n")});
  inet.Script({.rawHeaders = kOk, .body = "final"});
  Text headers;
  Text raw;
  Text location;
  Text returned;
  ByteSet body = WebRequest("http://a.test/x?y", {.returnedCookies = &returned,
                                                  .headers = &headers,
                                                  .returnedLocation = &location,
                                                  .noRedirect = true,
                                                  .rawHeaders = &raw,
                                                  .inet = &inet});
  EXPECT_EQ(B(body), "final");
  EXPECT_EQ(S(raw), kOk);
  // The last block has no location line, so the location variable ends holding that block.
  EXPECT_EQ(S(location), kOk);
  // Only the final response's cookies are returned, and it sets none.
  EXPECT_EQ(S(returned), "");
  EXPECT_EQ(inet.OpenHandles(), 0u);
  // The follow-ups: the old path appended to a location without one of its
  // own (hence the double slash, then carried on), proxy sessions through
  // "http=" alone, cookie mode, and the first address still the referer.
  EXPECT_THAT(CallsTo(inet, "InternetOpenA"),
              ElementsAre("InternetOpenA(\"" + kAgent + "\", 1, null, null, 0) -> h1",
                          "InternetOpenA(\"" + kAgent + "\", 3, \"http=\", \"\", 0) -> h4",
                          "InternetOpenA(\"" + kAgent + "\", 3, \"http=\", \"\", 0) -> h7"));
  auto connects = CallsTo(inet, "InternetConnectA");
  ASSERT_EQ(connects.size(), 3u);
  EXPECT_THAT(connects[1], ::testing::HasSubstr("(h4, \"b.test\", 80,"));
  EXPECT_THAT(connects[2], ::testing::HasSubstr("(h7, \"c.test\", 80,"));
  EXPECT_THAT(CallsTo(inet, "HttpOpenRequestA"),
              ElementsAre(::testing::HasSubstr("\"/x?y\", \"HTTP/1.1\", null, null, 0x80204010,"),
                          ::testing::HasSubstr("\"//x?y\", \"HTTP/1.1\", null, null, 0x80284010,"),
                          ::testing::HasSubstr("\"//x?y\", \"HTTP/1.1\", null, null, 0x80284010,")));
  // The cookie of the first response came outside cookie mode and is not
  // kept; that of the first follow-up is, and goes out as a Cookie line.
  EXPECT_THAT(CallsTo(inet, "HttpSendRequestA"),
              ElementsAre("HttpSendRequestA(h3, \"Referer: http://a.test/x?y" + kDefaultLines +
                              "\", 112, null, 0) -> true",
                          "HttpSendRequestA(h6, \"Referer: http://a.test/x?y" + kDefaultLines +
                              "\", 112, null, 0) -> true",
                          "HttpSendRequestA(h9, \"Referer: http://a.test/x?y" + kDefaultLines +
                              "\\r\\nCookie: n=2\", 125, null, 0) -> true"));
  // Every handle of an exchange is closed before the next one opens any.
  std::vector<std::string> calls = inet.CallTexts();
  // Only the session opens of the follow-ups are checked; each must come straight after the
  // previous exchange's last close, which is of h1 or h4.
  for (std::size_t i = 1; i < calls.size(); ++i) {
    if (calls[i].rfind("InternetOpenA(", 0) == 0) {
      EXPECT_THAT(calls[i - 1], ::testing::AnyOf("InternetCloseHandle(h1) -> true", "InternetCloseHandle(h4) -> true")) << i;
    }
  }
}

// Each case scripts one 301 and one 200 and checks the second connection's host and port and the
// object requested. A location of scheme and host alone gets the old path and query. One starting
// with "/" reuses the old scheme, host and port. "//host" changes only the host, and an address
// starting with the letters "https" stays secure whatever the location looks like, unless the
// location names its own scheme.
TEST(WebRequest, TheNextAddressOfA301) {
  struct Case {
    std::string address;
    std::string location;
    std::string connect;  // host and port of the follow-up
    std::string object;
  } cases[] = {
      // Scheme and host alone: the old path and query are appended.
      {"http://a.test/x?y", "http://b.test", "\"b.test\", 80", "/x?y"},
      {"http://a.test/x?y", "http://b.test/", "\"b.test\", 80", "//x?y"},
      // A location with a path or query of its own is used as it is.
      {"http://a.test/x?y", "http://b.test/new?z", "\"b.test\", 80", "/new?z"},
      {"http://a.test/x?y", "HTTPS://b.test:444/p?q=1", "\"b.test\", 444", "/p?q=1"},
      // A location that begins with "/" keeps the old scheme, host and port.
      {"http://a.test:81/x?y", "/new?z", "\"a.test\", 81", "/new?z"},
      {"https://a.test/x?y", "/", "\"a.test\", 443", "/"},
      // "//host/path" names another host under the old scheme.
      {"https://a.test/x", "//b.test/p", "\"b.test\", 443", "/p"},
      // An address secure by its first five letters alone stays secure in
      // its follow-up, on the old port, whatever form the location has.
      {"httpshop.test/x?y", "/new?z", "\"httpshop.test\", 443", "/new?z"},
      {"httpshop.test:8443/x", "/new", "\"httpshop.test\", 8443", "/new"},
      {"httpshop.test/x", "//b.test/p", "\"b.test\", 443", "/p"},
      {"httpshop.test/x", "b.test/p", "\"b.test\", 443", "/p"},
      {"httpshop.test/x", "b.test", "\"b.test\", 443", "/x"},
      // A scheme the location names itself is taken as named.
      {"httpshop.test/x", "http://b.test/p", "\"b.test\", 80", "/p"},
  };
  for (const Case& c : cases) {
    FakeInet inet;
    inet.Script({.rawHeaders = Moved(c.location)});
    inet.Script({.rawHeaders = kOk});
    WebRequest(Text(c.address), {.inet = &inet});
    auto connects = CallsTo(inet, "InternetConnectA");
    auto opens = CallsTo(inet, "HttpOpenRequestA");
    // Exactly two connections show that one 301 produced exactly one follow-up.
    ASSERT_EQ(connects.size(), 2u) << c.location;
    EXPECT_THAT(connects[1], ::testing::HasSubstr("(h4, " + c.connect + ", ")) << c.location;
    EXPECT_THAT(opens[1], ::testing::HasSubstr("\"GET\", \"" + c.object + "\"")) << c.location;
    // The secure flag goes with port 443 or an explicit https:// in this table.
    const bool secure = c.connect.find("443") != std::string::npos || S(ToLower(Text(c.location))).rfind("https", 0) == 0;
    // A secure follow-up carries 0x80880010, the https flags plus the cookie-mode bit (0x80800010
    // + 0x00080000). A plain one carries 0x80084010.
    EXPECT_THAT(opens[1], ::testing::HasSubstr(secure ? "0x80880010" : "0x80084010")) << c.address << " " << c.location;
  }
}

// A 301 with no location line, an empty or blank one, or one holding a CR, an LF or another
// control byte is not followed. The call returns an empty body, drops the 301's own body and
// leaves the 301 block in the raw variable. A location variable already set on entry is not used
// as a target.
TEST(WebRequest, A301WithoutAUsableLocationEndsTheCall) {
  struct Case {
    const char* name;
    std::string block;
    std::string locationOnEntry;
  } cases[] = {
      {"no location line", "HTTP/1.1 301 Moved Permanently\r\nServer: x\r\n\r\n", ""},
      {"no location line, the variable set on entry", "HTTP/1.1 301 Moved Permanently\r\n\r\n", "http://c.test/"},
      {"empty location", "HTTP/1.1 301 Moved Permanently\r\nLocation:\r\n\r\n", ""},
      {"blank location", "HTTP/1.1 301 Moved Permanently\r\nLocation:   \r\n\r\n", ""},
      {"lone CR in the location", "HTTP/1.1 301 Moved Permanently\r\nLocation: http://b.test/\rX: y\r\n\r\n", ""},
      {"lone LF in the location", "HTTP/1.1 301 Moved Permanently\r\nLocation: /p\nHost: evil\r\n\r\n", ""},
      {"other control byte", "HTTP/1.1 301 Moved Permanently\r\nLocation: /p\x01q\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    FakeInet inet;
    inet.Script({.rawHeaders = c.block, .body = "moved"});
    // The second scripted exchange must stay unused; exactly one session open proves it.
    inet.Script({.rawHeaders = kOk, .body = "must not be fetched"});
    Text raw;
    Text location(c.locationOnEntry);
    ByteSet body = WebRequest("http://a.test/x", {.returnedLocation = &location, .rawHeaders = &raw, .inet = &inet});
    EXPECT_TRUE(body.IsEmpty()) << c.name;
    EXPECT_EQ(CallsTo(inet, "InternetOpenA").size(), 1u) << c.name;
    EXPECT_EQ(S(raw), c.block) << c.name;
    EXPECT_EQ(inet.OpenHandles(), 0u) << c.name;
  }
}

// Only the whole status line "HTTP/1.1 301 Moved Permanently" triggers a follow-up: a 302, an
// HTTP/1.0 301 and a 301 with another reason phrase all return their own body.
TEST(WebRequest, OnlyAnHttp11StatusOf301IsFollowed) {
  for (const char* status : {"HTTP/1.1 302 Found", "HTTP/1.0 301 Moved Permanently", "HTTP/1.1 301 Gone"}) {
    FakeInet inet;
    inet.Script({.rawHeaders = std::string(status) + "\r\nLocation: http://b.test/\r\n\r\n", .body = "here"});
    ByteSet body = WebRequest("http://a.test/x", {.inet = &inet});
    EXPECT_EQ(B(body), "here") << status;
    EXPECT_EQ(CallsTo(inet, "InternetOpenA").size(), 1u) << status;
  }
}

TEST(WebRequest, FollowUpsStopAfterTen) {
  for (int moves : {10, 11}) {
    FakeInet inet;
    // Each location differs by its index, so the one left in the variable shows which hop ended
    // the call.
    for (int i = 0; i < moves; ++i) inet.Script({.rawHeaders = Moved("http://b.test/" + std::to_string(i))});
    inet.Script({.rawHeaders = kOk, .body = "end"});
    Text location;
    ByteSet body = WebRequest("http://a.test/x", {.returnedLocation = &location, .inet = &inet});
    if (moves == 10) {
      EXPECT_EQ(B(body), "end");
      EXPECT_EQ(CallsTo(inet, "InternetOpenA").size(), 11u);
    } else {
      EXPECT_TRUE(body.IsEmpty());
      EXPECT_EQ(CallsTo(inet, "InternetOpenA").size(), 11u);
      EXPECT_EQ(S(location), "http://b.test/10");
    }
    EXPECT_EQ(inet.OpenHandles(), 0u);
  }
}

// Conversion from UTF-8 happens when "charset=utf-8" appears, matched without regard to case,
// either in the header block or starting within the first 500 bytes of the body. With 498 spaces
// before it the marker starts at byte 499 and counts; with 499 spaces it starts at byte 500 and
// does not. With rawBody set the body comes back exactly as read.
TEST(WebRequest, CharsetTestDecidesTheConversion) {
  const std::string chinese = "\xE4\xBD\xA0\xE5\xA5\xBD";  // two characters in UTF-8
  const std::string converted = "\xC4\xE3\xBA\xC3";
  const std::string utf8Block = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n";
  struct Case {
    const char* name;
    std::string block;
    std::string body;
    bool utf8;
    bool rawBody = false;
  } cases[] = {
      {"none", kOk, chinese, false},
      {"in the header block", utf8Block, chinese, true},
      {"in capitals in the header block", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n",
       chinese, true},
      {"marker begins at byte 499", kOk, std::string(498, ' ') + "charset=utf-8" + chinese, true},
      {"marker begins at byte 500", kOk, std::string(499, ' ') + "charset=utf-8" + chinese, false},
      {"capitals at byte 1", kOk, "Charset=Utf-8" + chinese, true},
      {"other charset", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n\r\n", chinese, false},
      // A reply that is not text may hold the marker anywhere, as data.
      {"raw, marker in the header block", utf8Block, chinese, false, true},
      {"raw, marker at byte 1", kOk, "charset=utf-8" + chinese, false, true},
      {"raw, marker in both", utf8Block, "\x0A\x0Dcharset=utf-8" + chinese, false, true},
  };
  for (const Case& c : cases) {
    FakeInet inet;
    inet.Script({.rawHeaders = c.block, .body = c.body});
    std::string body = B(WebRequest("http://a.test/x", {.inet = &inet, .rawBody = c.rawBody}));
    if (c.rawBody) {
      EXPECT_EQ(body, c.body) << c.name;
      continue;
    }
    // Only the tail is compared, sized from the expected form: 4 bytes when converted, 6 when not,
    // since that is where the two characters sit.
    std::string tail = body.substr(body.size() - (c.utf8 ? converted.size() : chinese.size()));
    EXPECT_EQ(tail, c.utf8 ? converted : chinese) << c.name;
  }
}

// The body is assembled from pieces of the size given and kept up to 32 MiB, that is 33554432
// bytes. One byte more makes the whole body empty, not a truncated one.
TEST(WebRequest, BodyIsReadWholeUpTo32MiB) {
  struct Case {
    std::size_t size;
    std::size_t piece;
    bool kept;
  } cases[] = {
      {3000, 1024, true},
      {3000, 7, true},
      {200000, 1000, true},  // pieces that do not divide the blocks the body is kept in
      {std::size_t{32} << 20, 1024, true},
      {(std::size_t{32} << 20) + 1, 1024, false},
  };
  for (const Case& c : cases) {
    FakeInet inet;
    inet.Record(false);
    std::string big(c.size, 'b');
    // The distinct last byte catches a body cut or misassembled at its very end.
    big[c.size - 1] = 'e';
    inet.Script({.rawHeaders = kOk, .body = big, .piece = c.piece});
    ByteSet body = WebRequest("http://a.test/x", {.inet = &inet});
    EXPECT_EQ(body.Bytes().size(), c.kept ? c.size : 0u) << c.size;
    if (c.kept) {
      EXPECT_TRUE(body.Bytes() == big) << c.size;
    }
    EXPECT_EQ(inet.OpenHandles(), 0u);
  }
}

// A body over the limit is still read to the end. The header block is still queried and returned,
// and all three handles are closed in the usual order.
TEST(WebRequest, ATooLargeBodyStillEndsTheExchangeCleanly) {
  FakeInet inet;
  inet.Script({.rawHeaders = kOk, .body = std::string((32u << 20) + 5000, 'b')});
  Text raw;
  ByteSet body = WebRequest("http://a.test/x", {.rawHeaders = &raw, .inet = &inet});
  EXPECT_TRUE(body.IsEmpty());
  EXPECT_EQ(S(raw), kOk);
  std::vector<std::string> calls = inet.CallTexts();
  // The final four calls must be the header query and the three closes, the same tail a normal
  // exchange has.
  EXPECT_THAT(std::vector<std::string>(calls.end() - 4, calls.end()),
              ElementsAre("HttpQueryInfoA(h3, 22, 5000, null) -> true", "InternetCloseHandle(h3) -> true",
                          "InternetCloseHandle(h2) -> true", "InternetCloseHandle(h1) -> true"));
}

// With acceptGzip the routine sets option 65 to 1 (4 bytes) on the request handle before sending.
// Only if the layer accepts does it add "Accept-Encoding: gzip", placed before the Cookie line.
// Since the caller already sends a Content-Type, only the Referer, Accept and Accept-Language
// defaults are added.
TEST(WebRequest, AcceptGzipAsksTheLayerToDecodeAndOnlyThenAsksForGzip) {
  const std::string post = "x_bd_data_type: protobuf\r\nContent-Type: multipart/form-data; boundary=-*_r1999";
  const std::string withDefaults = post + "\r\nReferer: http://a.test/c\r\nAccept: */*\r\nAccept-Language: zh-cn";
  struct Case {
    const char* name;
    bool acceptGzip;
    bool optionRefused;
    std::string cookies;
    const char* option;  // the option call, or nullptr for none
    std::string sentHeaders;
  } cases[] = {
      {"gzip", true, false, "", "InternetSetOptionA(h3, 65, 1, 4) -> true",
       withDefaults + "\r\nAccept-Encoding: gzip"},
      {"gzip, then the cookie line", true, false, "a=1", "InternetSetOptionA(h3, 65, 1, 4) -> true",
       withDefaults + "\r\nAccept-Encoding: gzip\r\nCookie: a=1"},
      {"the layer cannot decode", true, true, "", "InternetSetOptionA(h3, 65, 1, 4) -> false", withDefaults},
      {"not asked", false, false, "", nullptr, withDefaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeInet inet;
    inet.Script({.rawHeaders = kOk, .body = "\x08\x01", .optionRefused = c.optionRefused});
    Text headers(post), cookies(c.cookies);
    ByteSet postBytes(std::string("\x0A\x01x"));
    WebRequest("http://a.test/c", {.method = 1, .cookies = &cookies, .headers = &headers, .postBytes = &postBytes,
                                   .inet = &inet, .acceptGzip = c.acceptGzip});
    std::vector<std::string> calls = inet.CallTexts();
    ASSERT_GE(calls.size(), 5u);
    // The option is set on the request handle, between its opening and its send.
    EXPECT_EQ(calls[2].rfind("HttpOpenRequestA(h2, \"POST\", \"/c\"", 0), 0u);
    // The send is the fourth call without the option and the fifth with it.
    const std::size_t send = c.option ? 4 : 3;
    if (c.option) {
      EXPECT_EQ(calls[3], c.option);
    }
    std::string sent = c.sentHeaders;
    // Rewrites each CR LF into the fake's escaped form; stepping 4 skips over the replacement just
    // written.
    for (std::size_t at = 0; (at = sent.find("\r\n", at)) != std::string::npos; at += 4) sent.replace(at, 2, "\\r\\n");
    // The length argument counts the real header bytes, not the escaped text; the body's bytes
    // 0x0A, 0x01 and 'x' are recorded as \n, \x01 and x.
    EXPECT_EQ(calls[send], "HttpSendRequestA(h3, \"" + sent + "\", " + std::to_string(c.sentHeaders.size()) +
                               ", \"\\n\\x01x\", 3) -> true");
    EXPECT_THAT(CallsTo(inet, "InternetSetOptionA"), ::testing::SizeIs(c.option ? 1u : 0u));
  }
}

// cutShort is set by a failed read, with the layer error recorded, or by a body shorter than a
// single usable Content-Length. Lengths that disagree, are not numbers, come with chunked encoding
// or belong to a 304 are ignored. A coded body is measured as it came, but not once the layer
// decodes it. Going over 32 MiB sets tooLarge, empties the body and leaves cutShort false and the
// error 0 even if a read failed afterwards.
TEST(WebRequest, TheReportTellsABodyCutShortOrTooLarge) {
  const std::string utf8Block = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n";
  auto promising = [](const std::string& lines) { return "HTTP/1.1 200 OK\r\n" + lines + "\r\n"; };
  struct Case {
    const char* name;
    FakeExchange exchange;
    std::string body;
    bool cutShort;
    bool tooLarge;
    std::uint32_t layerError;
    bool acceptGzip = false;
  } cases[] = {
      {"whole", {.rawHeaders = kOk, .body = "whole"}, "whole", false, false, 0},
      {"broken by a time-out", {.rawHeaders = kOk, .body = "part", .breaksWith = ERROR_INTERNET_TIMEOUT},
       "part", true, false, ERROR_INTERNET_TIMEOUT},
      {"broken before any byte",
       {.rawHeaders = kOk, .body = "", .breaksWith = ERROR_INTERNET_CONNECTION_ABORTED},
       "", true, false, ERROR_INTERNET_CONNECTION_ABORTED},
      // What arrived is still converted as a whole page would be.
      {"broken, utf-8", {.rawHeaders = utf8Block, .body = "\xE4\xBD\xA0", .breaksWith = ERROR_INTERNET_TIMEOUT},
       "\xC4\xE3", true, false, ERROR_INTERNET_TIMEOUT},
      {"one byte over the limit", {.rawHeaders = kOk, .body = std::string((32u << 20) + 1, 'b')}, "", false, true, 0},
      {"over the limit, then broken",
       {.rawHeaders = kOk, .body = std::string((32u << 20) + 1, 'b'), .breaksWith = ERROR_INTERNET_TIMEOUT},
       "", false, true, 0},
      // Without a response there is no body to be cut or too large.
      {"no response", {.body = "x", .breaksWith = ERROR_INTERNET_TIMEOUT}, "x", false, false,
       ERROR_INTERNET_TIMEOUT},
      // A layer may take a closed connection for the body's end: the length
      // promised tells.
      {"shorter than promised", {.rawHeaders = promising("Content-Length: 6\r\n"), .body = "12345"}, "12345", true,
       false, 0},
      {"as long as promised", {.rawHeaders = promising("content-length:  5 \r\n"), .body = "12345"}, "12345", false,
       false, 0},
      {"two lengths that agree", {.rawHeaders = promising("Content-Length: 6\r\nContent-Length: 6\r\n"),
                                  .body = "12345"},
       "12345", true, false, 0},
      {"two lengths that differ", {.rawHeaders = promising("Content-Length: 6\r\nContent-Length: 5\r\n"),
                                   .body = "12345"},
       "12345", false, false, 0},
      {"a length that is no number", {.rawHeaders = promising("Content-Length: 6x\r\n"), .body = "12345"}, "12345",
       false, false, 0},
      {"chunked", {.rawHeaders = promising("Content-Length: 6\r\nTransfer-Encoding: chunked\r\n"),
                   .body = "12345"},
       "12345", false, false, 0},
      {"304 has no body", {.rawHeaders = "HTTP/1.1 304 Not Modified\r\nContent-Length: 6\r\n\r\n"}, "", false,
       false, 0},
      {"coded bytes as they came", {.rawHeaders = promising("Content-Encoding: gzip\r\nContent-Length: 6\r\n"),
                                    .body = "12345"},
       "12345", true, false, 0},
      // The length counts the coded bytes, not the decoded ones handed up.
      {"decoded by the layer", {.rawHeaders = promising("Content-Encoding: gzip\r\nContent-Length: 6\r\n"),
                                .body = "12345"},
       "12345", false, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeInet inet;
    inet.Record(false);
    inet.Script(c.exchange);
    // Starting both flags true proves the routine resets them on every path.
    WebRequestReport report{.cutShort = true, .tooLarge = true};
    ByteSet body = WebRequest("http://a.test/x", {.inet = &inet, .report = &report, .acceptGzip = c.acceptGzip});
    EXPECT_TRUE(B(body) == c.body) << body.Bytes().size() << " bytes";
    EXPECT_EQ(report.cutShort, c.cutShort);
    EXPECT_EQ(report.tooLarge, c.tooLarge);
    EXPECT_EQ(report.layerError, c.layerError);
    // responded follows whether the exchange produced a header block at all.
    EXPECT_EQ(report.responded, !c.exchange.rawHeaders.empty());
  }
}

// A proxy gives access type 3 and the proxy text prefixed with "http=". With nothing scripted the
// session is never had, so the body is empty and nothing is closed.
TEST(WebRequest, AProxyGivesAProxySessionAndNoScriptGivesNothing) {
  FakeInet inet;
  inet.Script({.rawHeaders = kOk});
  Text proxy = "127.0.0.1:3128";
  WebRequest("http://a.test/x", {.proxy = &proxy, .inet = &inet});
  EXPECT_EQ(CallsTo(inet, "InternetOpenA")[0],
            "InternetOpenA(\"" + kAgent + "\", 3, \"http=127.0.0.1:3128\", \"\", 0) -> h1");

  FakeInet empty;
  EXPECT_TRUE(WebRequest("http://a.test/x", {.inet = &empty}).IsEmpty());
  EXPECT_THAT(CallsTo(empty, "InternetCloseHandle"), IsEmpty());
}

// A status is read only from a line starting exactly "HTTP/". The version must be digits,
// optionally followed by "." and more digits, and one or more spaces must come next. Then exactly
// three digits must follow, ending the text or followed by another byte that is not a digit.
// Anything else gives -1, including the 5000 spaces left when no block was had.
TEST(ResponseStatus, ReadsOnlyAnHttpStatusLine) {
  struct Case {
    const char* block;
    int status;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\n", 200},
      {"HTTP/1.0 403 Forbidden\r\nServer: x\r\n\r\n", 403},
      {"HTTP/2 302\r\n\r\n", 302},
      {"HTTP/1.1  404\r\n\r\n", 404},
      {"HTTP/1.1 503", 503},
      {"", -1},
      {"     ", -1},                        // the routine's 5000 spaces
      {"garbage\r\n\r\n", -1},
      {"http/1.1 200 OK\r\n\r\n", -1},
      {"HTTP/1.1 20 OK\r\n\r\n", -1},
      {"HTTP/1.1 2000 OK\r\n\r\n", -1},
      {"HTTP/1.1200 OK\r\n\r\n", -1},
      {"HTTP/ 200 OK\r\n\r\n", -1},
      {"HTTP/1. 200 OK\r\n\r\n", -1},
      {"HTTP/1.1.1 200 OK\r\n\r\n", -1},
      {"HTTP/1.1 2x0 OK\r\n\r\n", -1},
      {" HTTP/1.1 200 OK\r\n\r\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(ResponseStatus(Text(c.block)), c.status);
  }
}

// The report describes the last exchange, here the 403 after a 301. A failed send gives no
// response with reason kOther, because the fake supplies no error code. ReasonForLayerError maps
// layer errors to reasons, with unknown codes and 0 giving kOther.
TEST(WebRequest, TheReportTellsTheLastExchangesStatusOrReason) {
  FakeInet inet;
  inet.Script({.rawHeaders = Moved("http://b.test/y")});
  inet.Script({.rawHeaders = "HTTP/1.1 403 Forbidden\r\n\r\n", .body = "no"});
  WebRequestReport report;
  EXPECT_EQ(B(WebRequest("http://a.test/x", {.inet = &inet, .report = &report})), "no");
  EXPECT_TRUE(report.responded);
  EXPECT_EQ(report.status, 403);
  EXPECT_EQ(report.reason, NoResponseReason::kNone);

  FakeInet failing;
  failing.Script({.sendFails = true});
  WebRequestReport none;
  WebRequest("http://a.test/x", {.inet = &failing, .report = &none});
  EXPECT_FALSE(none.responded);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.reason, NoResponseReason::kOther);  // the fake tells no error code

  // This exact block counts as no response even though ResponseStatus would read 200 from it.
  FakeInet madeUp;  // the block a layer makes up for a reply without a status line
  madeUp.Script({.rawHeaders = "HTTP/1.0 200 OK\r\n\r\n", .body = "garbage"});
  WebRequestReport notHttp;
  WebRequest("http://a.test/x", {.inet = &madeUp, .report = &notHttp});
  EXPECT_FALSE(notHttp.responded);
  EXPECT_EQ(notHttp.reason, NoResponseReason::kOther);

  FakeInet empty;  // no session at all
  // Starting with responded true and status 200 shows a call that never gets a session still
  // resets the report.
  WebRequestReport noSession{.responded = true, .status = 200};
  WebRequest("http://a.test/x", {.inet = &empty, .report = &noSession});
  EXPECT_FALSE(noSession.responded);
  EXPECT_EQ(noSession.reason, NoResponseReason::kOther);

  EXPECT_EQ(ReasonForLayerError(ERROR_INTERNET_CANNOT_CONNECT), NoResponseReason::kRefused);
  EXPECT_EQ(ReasonForLayerError(ERROR_INTERNET_TIMEOUT), NoResponseReason::kTimedOut);
  EXPECT_EQ(ReasonForLayerError(ERROR_INTERNET_NAME_NOT_RESOLVED), NoResponseReason::kNameNotResolved);
  EXPECT_EQ(ReasonForLayerError(ERROR_INTERNET_INVALID_CA), NoResponseReason::kCertificate);
  EXPECT_EQ(ReasonForLayerError(ERROR_INTERNET_SEC_CERT_CN_INVALID), NoResponseReason::kCertificate);
  EXPECT_EQ(ReasonForLayerError(0), NoResponseReason::kOther);
}

}  // namespace
}  // namespace idwatch
