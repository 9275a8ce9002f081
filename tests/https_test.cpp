// HTTPS through the platform's real HTTP layer (libcurl natively, WinInet
// under Wine) with certificate checks on: redirects from http:// to https://,
// the request as the server sees it, and an authority nobody trusts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/inet.h"
#include "http/web_request.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/tls_relay.h"

namespace idwatch {
namespace {

using idwatch::test::HttpResponse;
using idwatch::test::RawHttpServer;
using idwatch::test::RecordedRequest;
using idwatch::test::TestCertificate;
using idwatch::test::TlsRelay;
using idwatch::test::TrustedAuthority;

// The User-Agent line that the web request routine sends; the tests compare it with what the
// server recorded, and over TLS too.
const std::string kAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; KORVI; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
    ".NET CLR 3.5.21022)";

// Turns the routine's returned bytes into a std::string, so that EXPECT_EQ can compare a body with
// a literal and print both on failure.
std::string B(const ByteSet& bytes) { return std::string(bytes.Bytes()); }

// The header lines of a request, but Host and Referer, which name the server.
std::vector<std::string> LinesBesidesTheServer(const RecordedRequest& request) {
  std::vector<std::string> lines;
  for (const std::string& line : request.headerLines) {
    // The name is the text before the first colon; a line with no colon is taken whole as its
    // name, so it is kept unless it is exactly Host or Referer.
    const std::string name = line.substr(0, line.find(':'));
    if (name != "Host" && name != "Referer") lines.push_back(line);
  }
  return lines;
}

// Each test needs the generated test certificates and is skipped, not failed, without them; the
// five-second time-outs bound a handshake that hangs, and TearDown puts the default time-outs back
// for later tests in the process.
class Https : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTestCertificates()) GTEST_SKIP() << "no test certificates (openssl was missing)";
    SetInetTimeouts({.connectMs = 5000, .sendMs = 5000, .receiveMs = 5000});
  }
  void TearDown() override { SetInetTimeouts({}); }

  // The plain server behind the relay: the relay forwards to its port, so requests made through
  // the relay are recorded here too.
  RawHttpServer server;
};

TEST_F(Https, ARedirectFromHttpToHttpsEndsWithTheHttpsPage) {
  TrustedAuthority trust;
  // The certificate checks stay on, so the test authority must be trusted; when it cannot be, the
  // assertion stops the test and prints why.
  ASSERT_TRUE(trust.Trusted()) << trust.Error();
  TlsRelay relay(server.Port(), TestCertificate::kTrusted);
  ASSERT_TRUE(relay.Started()) << relay.Error();

  // A 302 the layer follows, and a 301 the routine follows itself.
  for (const char* status : {"HTTP/1.1 302 Found", "HTTP/1.1 301 Moved Permanently"}) {
    SCOPED_TRACE(status);
    // The server keeps every round's requests, so indexes count from the number before this round:
    // requests[before] is the plain request that got the redirect, and requests[before + 1] is the
    // one that came through the relay.
    const std::size_t before = server.Requests().size();
    const std::string secure = relay.Address("/f?kw=abc&ie=utf-8");
    // The scripted replies answer in order: the redirect answers the plain request, and the page
    // answers the request through the relay.
    server.Script(HttpResponse(status, {"Location: " + secure}, ""));
    server.Script(HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html"}, "the https page"));
    WebRequestReport report;
    // Only the final page's body comes back, and the report carries 200, not the redirect's
    // status.
    EXPECT_EQ(B(WebRequest(Text(server.Address("/f?kw=abc&ie=utf-8")), {.report = &report})), "the https page");
    EXPECT_TRUE(report.responded);
    EXPECT_EQ(report.status, 200);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before + 1].requestLine, "GET /f?kw=abc&ie=utf-8 HTTP/1.1");
    // Host names the relay's port, not the server's, which shows the second request went over TLS.
    EXPECT_EQ(requests[before + 1].Header("Host"), "localhost:" + std::to_string(relay.Port()));
    EXPECT_EQ(requests[before + 1].Header("User-Agent"), kAgent);
  }
}

TEST_F(Https, TheRequestOverTlsIsTheRequestOverPlainHttp) {
  TrustedAuthority trust;
  ASSERT_TRUE(trust.Trusted()) << trust.Error();
  TlsRelay relay(server.Port(), TestCertificate::kTrusted);
  ASSERT_TRUE(relay.Started()) << relay.Error();

  // The same page answers both the plain request and the one through the relay.
  server.ScriptForever({HttpResponse("HTTP/1.1 200 OK", {}, "page")});
  // The plain request goes first, as the reference that the TLS request is compared with.
  EXPECT_EQ(B(WebRequest(Text(server.Address("/f?kw=x")))), "page");
  WebRequestReport report;
  EXPECT_EQ(B(WebRequest(Text(relay.Address("/f?kw=x")), {.report = &report})), "page")
      << "layer error " << report.layerError;
  const std::vector<RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const RecordedRequest& plain = requests[0];
  const RecordedRequest& secure = requests[1];
  EXPECT_EQ(secure.requestLine, plain.requestLine);
  EXPECT_EQ(secure.Header("User-Agent"), kAgent);
  EXPECT_EQ(secure.HeaderNames(), plain.HeaderNames());
  EXPECT_EQ(LinesBesidesTheServer(secure), LinesBesidesTheServer(plain));
  // Referer is the address that was asked for, so it differs from the plain request's; that is why
  // LinesBesidesTheServer leaves it out.
  EXPECT_EQ(secure.Header("Referer"), relay.Address("/f?kw=x"));
}

TEST_F(Https, AnAuthorityNobodyTrustsGivesNothingAndSaysWhy) {
  TrustedAuthority trust;  // trusted: the other one
  ASSERT_TRUE(trust.Trusted()) << trust.Error();
  // The relay shows a certificate from an authority other than the one just trusted.
  TlsRelay relay(server.Port(), TestCertificate::kUntrusted);
  ASSERT_TRUE(relay.Started()) << relay.Error();
  // This page must never be served: a handshake that fails its check sends nothing on to the
  // server.
  server.ScriptForever({HttpResponse("HTTP/1.1 200 OK", {}, "must not arrive")});

  WebRequestReport direct;
  // An empty result, no response, and kCertificate as the reason; the layer's own error is printed
  // only when the reason is wrong.
  EXPECT_TRUE(WebRequest(Text(relay.Address("/f?kw=x")), {.report = &direct}).IsEmpty());
  EXPECT_FALSE(direct.responded);
  EXPECT_EQ(direct.reason, NoResponseReason::kCertificate) << "layer error " << direct.layerError;

  // Led there by a redirect from plain HTTP.
  server.Script(HttpResponse("HTTP/1.1 302 Found", {"Location: " + relay.Address("/f?kw=x")}, ""));
  // The one-off 302 answers the plain request and sends the routine to the untrusted relay.
  WebRequestReport redirected;
  EXPECT_TRUE(WebRequest(Text(server.Address("/f?kw=x")), {.report = &redirected}).IsEmpty());
  EXPECT_FALSE(redirected.responded);
  EXPECT_EQ(redirected.reason, NoResponseReason::kCertificate) << "layer error " << redirected.layerError;
  // Every recorded request is the plain GET, and there is just one, so neither the direct TLS
  // attempt nor the redirected one got past the handshake.
  for (const RecordedRequest& request : server.Requests()) {
    EXPECT_EQ(request.requestLine, "GET /f?kw=x HTTP/1.1");  // nothing reached the server over TLS but...
  }
  EXPECT_EQ(server.Requests().size(), 1u);  // ...the plain request
}

}  // namespace
}  // namespace idwatch
