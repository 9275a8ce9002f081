// UrlHost, UrlPort, UrlPath and IsSecureAddress against the reference rules,
// and what a request target may hold; the address a 301 leads to, directly
// and through WebRequest over the scripted layer, against the reference rule
// for it; MergeCookies against the reference merge.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/capturing_inet.h"
#include "fuzz/check.h"
#include "fuzz/reference.h"
#include "http/cookies.h"
#include "http/url.h"
#include "http/web_request.h"

using namespace idwatch;
namespace ref = idwatch::reference;
using fuzz::Cut;
using fuzz::Holds;
using fuzz::S;
using fuzz::Same;

namespace {

// An address: often with a known scheme in front, so that every branch is taken.
std::string Address(FuzzedDataProvider& data) {
  static const char* const kFronts[] = {"", "http://", "https://", "HTTPS://", "https", "//", "/", "httpshop."};
  std::string front = kFronts[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kFronts) - 1)];
  return Cut(front + data.ConsumeRandomLengthString(40));
}

void CheckAddress(const std::string& address) {
  const Text a(address);
  for (int options = 0; options < 4; ++options) {
    const bool domainOnly = options & 1, keepPort = options & 2;
    Same("UrlHost", S(UrlHost(a, domainOnly, keepPort)), ref::UrlHost(address, domainOnly, keepPort));
  }
  Same("UrlPort", UrlPort(a), ref::UrlPort(address));
  Same("UrlPath", S(UrlPath(a)), ref::UrlPath(address));
  Same("IsSecureAddress", IsSecureAddress(a), ref::IsSecure(address));
  // The request target as a layer sends it: one line, no fragment, nothing raw
  // that a request line may not hold.
  const std::string target = RequestTarget(UrlPath(a).Bytes());
  Holds("a request target begins with /", !target.empty() && target[0] == '/');
  for (unsigned char c : target) {
    Holds("a request target holds only printable ASCII", c > 0x20 && c < 0x7F);
    Holds("a request target holds no fragment", c != '#');
  }
}

void CheckFollowUp(const std::string& address, const std::string& location) {
  fuzz::CapturingInet inet;
  const std::string block = "HTTP/1.1 301 Moved Permanently\r\nLocation: " + location + "\r\n\r\n";
  inet.Script({.rawHeaders = block});
  inet.Script({.rawHeaders = "HTTP/1.1 200 OK\r\n\r\n", .body = "end"});
  const ByteSet body = WebRequest(Text(address), {.inet = &inet});
  Same("handles left open", inet.OpenHandles(), std::size_t{0});
  Same("handles closed twice", inet.unknownCloses, 0);

  // The location as the routine reads it off the block: the value of the
  // last line holding "Location:", lines split by the stepping rule (a
  // location ending in a lead byte takes the CR with it, and the line runs on).
  std::string value;
  for (const std::string& line : ref::Split(block, "\r\n", 0x7FFFFFFF)) {
    if (ref::Find(line, "Location:", 1, false) == -1) continue;
    const int colon = ref::Find(line, ":", 1, false);
    value = ref::TrimBoth(ref::Right(line, static_cast<int>(line.size()) - colon));
  }
  const std::string next = ref::NextAddress(value, address);
  Same("FollowUpAddress", S(FollowUpAddress(Text(value), Text(address))), next);
  if (next.empty()) {
    Same("sessions after an unusable location", inet.sessions, 1);
    Holds("no body after an unusable location", body.IsEmpty());
    return;
  }
  Same("sessions after a usable location", inet.sessions, 2);
  Same("body of the follow-up", std::string(body.Bytes()), std::string("end"));
  const auto& request = inet.requests.at(1);
  Same("follow-up host", request.host, ref::UrlHost(next, false, false));
  Same("follow-up port", static_cast<int>(request.port), ref::UrlPort(next) & 0xFFFF);
  Same("follow-up object", request.object, ref::UrlPath(next));
  Same("follow-up security", (request.flags & INTERNET_FLAG_SECURE) != 0, ref::IsSecure(next));
  // A secure request stays secure unless the location names plain http itself.
  if (ref::IsSecure(address) && ref::Lower(value).rfind("http://", 0) != 0) {
    Holds("a secure request's follow-up stays secure", (request.flags & INTERNET_FLAG_SECURE) != 0);
  }
  for (unsigned char c : request.object + request.host) Holds("no control byte reaches the request", c >= 0x20 && c != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  switch (data.ConsumeIntegralInRange(0, 2)) {
    case 0:
      CheckAddress(Cut(data.ConsumeRemainingBytesAsString()));
      break;
    case 1: {
      // The first address without control bytes, as a caller builds it; the
      // location as a server sends it.
      std::string address = Address(data);
      for (char& c : address) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = 'x';
      }
      std::string location = data.ConsumeRemainingBytesAsString();
      // The location is one header line: it ends at the first CR LF, and the
      // header block at a NUL.
      location = Cut(location).substr(0, 3000);
      if (const auto end = location.find("\r\n"); end != std::string::npos) location.resize(end);
      CheckFollowUp(address, location);
      break;
    }
    default: {
      std::string cookies = Cut(data.ConsumeRandomLengthString(40));
      std::string fresh = Cut(data.ConsumeRemainingBytesAsString());
      Text c(cookies), n(fresh);
      const Text merged = MergeCookies(c, n);
      const std::string expected = ref::MergeCookies(cookies, fresh);
      Same("MergeCookies result", S(merged), expected);
      Same("MergeCookies cookies", S(c), cookies);
      Same("MergeCookies new cookies", S(n), fresh);
      break;
    }
  }
  return 0;
}
