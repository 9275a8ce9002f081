/*
 * Takes addresses apart for a request (host, port, path, TLS), works out where a 301's location
 * leads, and builds request targets and proxy addresses for a layer that is handed whole
 * addresses. UrlPort and UrlPath each rebuild the host through UrlHost, and PartsOfRequest and
 * FollowUpAddress combine these pieces; no state is shared.
 */
#include "http/url.h"

#include "base/ascii.h"
#include "base/numbers.h"
#include "base/text_array.h"
#include "textcut/text_between.h"

namespace idwatch {

Text UrlHost(const Text& address, bool domainOnly, bool keepPort) {
  Text s = ToLower(address);
  if (TextRight(s, 1) != "/") s += "/";
  if (TextLeft(s, 8) == "https://") {
    s = TextBetween(s, "https://", "/");
  } else {
    if (FindText(s, "http://") == -1) s = "http://" + s;
    s = TextBetween(s, "http://", "/");
  }
  if (domainOnly) {
    TextArray labels = SplitText(s, ".");
    if (int k = labels.Size(); k > 1) s = labels.At(k - 1) + "." + labels.At(k);
  }
  if (keepPort) return s;
  int colon = FindText(s, ":");
  // Cuts at the first ":", so "example.com:8080" becomes "example.com".
  return colon == -1 ? s : TextLeft(s, colon - 1);
}

int UrlPort(const Text& address) {
  Text hostAndPort = UrlHost(address, false, true);
  if (FindText(hostAndPort, ":") != -1) {
    // The text after the last ":" is the port: "a.com:8080" gives 8080.
    int colon = FindTextReverse(hostAndPort, ":");
    return ToInteger(TextRight(hostAndPort, TextLength(hostAndPort) - colon));
  }
  return IsSecureAddress(address) ? 443 : 80;
}

Text UrlPath(const Text& address) {
  int host = FindText(address, UrlHost(address), 1, true);
  int slash = FindText(address, "/", host, true);
  return slash > 0 ? TextRight(address, TextLength(address) - slash + 1) : Text("/");
}

bool IsSecureAddress(const Text& address) { return ascii::StartsWithFolded(address.Bytes(), "https"); }

RequestParts PartsOfRequest(const Text& address) {
  return {.host = UrlHost(address),
          .port = static_cast<std::uint16_t>(UrlPort(address)),
          .object = UrlPath(address),
          .secure = IsSecureAddress(address)};
}

namespace {

bool IsUsableLocation(const Text& location) {
  if (location.IsEmpty()) return false;
  for (char c : location.Bytes()) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above pass; only ASCII controls and DEL reject a location.
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

Text FollowUpAddress(const Text& location, const Text& address) {
  if (!IsUsableLocation(location)) return Text();
  const bool secure = IsSecureAddress(address);
  const Text scheme = secure ? Text("https://") : Text("http://");
  if (TextLeft(location, 2) == "//") return TextLeft(scheme, TextLength(scheme) - 2) + location;
  if (TextLeft(location, 1) == "/") return scheme + UrlHost(address, false, true) + location;
  Text rest = location;
  Text next = location;
  if (ascii::StartsWithFolded(location.Bytes(), "https://")) {
    rest = TextRight(location, TextLength(location) - 8);
  } else if (ascii::StartsWithFolded(location.Bytes(), "http://")) {
    rest = TextRight(location, TextLength(location) - 7);
  } else if (secure && !IsSecureAddress(location)) {
    next = scheme + location;
  }
  std::string_view bytes = rest.Bytes();
  std::size_t tail = bytes.find_first_of("/?#");
  bool ownPath = tail != std::string_view::npos && bytes.substr(tail) != "/";
  return ownPath ? next : next + UrlPath(address);
}

std::string_view SchemeName(bool secure) { return secure ? "https" : "http"; }

std::string RequestTarget(std::string_view object) {
  // The fragment is dropped before encoding, so its "#" is never encoded; each disallowed byte
  // becomes "%" plus two upper-case hex digits, so a space becomes "%20".
  object = object.substr(0, object.find('#'));
  std::string target;
  target.reserve(object.size() + 1);
  if (object.empty() || object.front() != '/') target += '/';
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : object) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
        c == '{' || c == '|' || c == '}') {
      target += '%';
      target += kHex[c >> 4];
      target += kHex[c & 15];
    } else {
      target += static_cast<char>(c);
    }
  }
  return target;
}

std::string JoinRequestTarget(std::string_view server, std::string_view object) {
  if (!server.empty() && server.back() == '/') server.remove_suffix(1);
  return std::string(server) + RequestTarget(object);
}

std::string ProxyAddress(std::string_view server) {
  return server.find("://") == std::string_view::npos ? "http://" + std::string(server) : std::string(server);
}

}  // namespace idwatch
