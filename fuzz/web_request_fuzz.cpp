// WebRequest over the scripted HTTP layer answering with fuzzed status
// lines, raw header blocks, locations, cookies and bodies, with fuzzed
// options: no overrun (ASan), a bounded number of follow-ups, a bounded
// body, every handle closed exactly once, no control byte in a follow-up's
// request; a body cut short or too large only with a response, never both,
// and a too large one empty; a raw body exactly what the layer handed up.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/capturing_inet.h"
#include "fuzz/check.h"
#include "http/web_request.h"

using namespace idwatch;
using fuzz::Cut;
using fuzz::Holds;
using fuzz::Same;

namespace {

constexpr std::size_t kMaxBody = 32u << 20;


std::string StatusLine(FuzzedDataProvider& data) {
  static const char* const kLines[] = {"HTTP/1.1 200 OK", "HTTP/1.1 301 Moved Permanently", "HTTP/1.0 301 Moved",
                                       "HTTP/1.1 302 Found", "HTTP/1.1 301 Moved"};
  if (data.ConsumeIntegralInRange(0, 4) == 0) return data.ConsumeRandomLengthString(30);
  return kLines[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kLines) - 1)];
}

std::string HeaderLine(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange(0, 5)) {
    case 0: return "Location: " + data.ConsumeRandomLengthString(40);
    case 1: return "Location: /" + data.ConsumeRandomLengthString(20);
    case 2: return "Set-Cookie: " + data.ConsumeRandomLengthString(30);
    case 3: return "Content-Type: text/html; charset=utf-8";
    case 4: return "Location: http" + std::string(data.ConsumeBool() ? "s" : "") + "://" + data.ConsumeRandomLengthString(20);
    default: return data.ConsumeRandomLengthString(40);
  }
}

test::FakeExchange Exchange(FuzzedDataProvider& data) {
  test::FakeExchange exchange;
  const int failure = data.ConsumeIntegralInRange(0, 15);
  exchange.sessionFails = failure == 1;
  exchange.connectionFails = failure == 2;
  exchange.requestFails = failure == 3;
  exchange.sendFails = failure == 4;
  std::string block = StatusLine(data) + "\r\n";
  const int lines = data.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < lines; ++i) block += HeaderLine(data) + "\r\n";
  if (data.ConsumeIntegralInRange(0, 15) == 0) block += "X-Filler: " + std::string(6000, 'f') + "\r\n";  // does not fit
  block += "\r\n";
  if (data.ConsumeIntegralInRange(0, 10) != 0) exchange.rawHeaders = block;  // else: no response at all
  exchange.piece = data.ConsumeIntegralInRange<std::size_t>(1, 1500);
  // A body of up to some 40 pieces. (Bodies at the routine's bound of 32 MiB
  // cost a fuzz run too much; the unit tests hold the bound.)
  std::string body = data.ConsumeRandomLengthString(300);
  const int copies = data.ConsumeIntegralInRange(1, 150);
  std::string whole;
  for (int i = 0; i < copies; ++i) whole += body;
  exchange.body = std::move(whole);
  if (data.ConsumeIntegralInRange(0, 3) == 0) exchange.breaksWith = data.ConsumeIntegralInRange<std::uint32_t>(1, 13000);
  exchange.optionRefused = data.ConsumeBool();
  return exchange;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  static const char* const kAddresses[] = {"http://a.test/f?kw=x&ie=utf-8", "https://a.test/x", "httpshop.test/x",
                                           "a.test", "HTTP://A.TEST:8080/p?q"};
  std::string address = data.ConsumeBool() ? std::string(kAddresses[data.ConsumeIntegralInRange<std::size_t>(
                                                 0, std::size(kAddresses) - 1)])
                                           : Cut(data.ConsumeRandomLengthString(40));
  // A caller's address holds no control bytes; the server's answers may.
  for (char& c : address) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  const int method = data.ConsumeIntegralInRange(0, 2);
  const bool cookieMode = data.ConsumeBool();
  const bool withProxy = data.ConsumeBool();
  const bool noRedirect = data.ConsumeBool();
  const bool rawBody = data.ConsumeBool();
  const bool acceptGzip = data.ConsumeBool();
  Text cookies(Cut(data.ConsumeRandomLengthString(20)));
  Text headers(Cut(data.ConsumeRandomLengthString(30)));
  Text postText(Cut(data.ConsumeRandomLengthString(20)));
  Text proxy(Cut(data.ConsumeRandomLengthString(10)));
  Text location(data.ConsumeBool() ? Cut(data.ConsumeRandomLengthString(10)) : std::string());
  Text returnedCookies, rawHeaders;
  ByteSet postBytes;

  fuzz::CapturingInet inet;
  const int exchanges = data.ConsumeIntegralInRange(1, 13);
  std::vector<std::string> bodies;
  for (int i = 0; i < exchanges && data.remaining_bytes() > 0; ++i) {
    test::FakeExchange exchange = Exchange(data);
    bodies.push_back(exchange.body);
    inet.Script(std::move(exchange));
  }
  WebRequestReport report;

  const ByteSet body = WebRequest(Text(address), {.method = method,
                                                  .postText = &postText,
                                                  .cookies = cookieMode ? &cookies : nullptr,
                                                  .returnedCookies = &returnedCookies,
                                                  .headers = &headers,
                                                  .returnedLocation = &location,
                                                  .noRedirect = noRedirect,
                                                  .postBytes = &postBytes,
                                                  .proxy = withProxy ? &proxy : nullptr,
                                                  .rawHeaders = &rawHeaders,
                                                  .inet = &inet,
                                                  .report = &report,
                                                  .rawBody = rawBody,
                                                  .acceptGzip = acceptGzip});

  Same("handles left open", inet.OpenHandles(), std::size_t{0});
  Same("handles closed twice", inet.unknownCloses, 0);
  Holds("at most ten follow-ups", inet.sessions <= 11);
  Holds("body within the bound", body.Bytes().size() <= kMaxBody);
  Holds("raw header block within its buffer", rawHeaders.Bytes().size() <= 5000);
  Holds("cut short or too large only with a response", report.responded || (!report.cutShort && !report.tooLarge));
  Holds("never cut short and too large", !(report.cutShort && report.tooLarge));
  Holds("a too large body is empty", !report.tooLarge || body.IsEmpty());
  if (rawBody && !body.IsEmpty()) {
    const std::string_view got = body.Bytes();
    Holds("a raw body is the bytes handed up", std::any_of(bodies.begin(), bodies.end(), [&](const std::string& b) {
            return std::string_view(b).substr(0, got.size()) == got;
          }));
  }
  for (std::size_t i = 1; i < inet.requests.size(); ++i) {
    for (unsigned char c : inet.requests[i].object + inet.requests[i].host) {
      Holds("no control byte in a follow-up's request", c >= 0x20 && c != 0x7F);
    }
  }
  return 0;
}
