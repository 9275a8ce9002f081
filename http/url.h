#pragma once
// Addresses: everything the HTTP code knows about them, in one place.
//
// - Taking an address apart for a request: UrlHost, UrlPort, UrlPath,
//   IsSecureAddress, and all of them at once as RequestParts.
// - The address a 301 leads on to (FollowUpAddress).
// - The other way, for a layer that is handed whole addresses (libcurl): the
//   scheme for a secure or plain request, the request target as it goes on the
//   request line, a server part joined to it, and a proxy's address.
//
// Two schemes are known, http:// and https://; an address without one counts
// as http://. User information, fragments and other schemes are not parsed:
// they fall into the host or the path by the rules below. Pure functions, any
// thread; every address, the empty one too, yields a host, a port and a path.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace idwatch {

// The text between the scheme marker and the next "/", in lower case. Without
// keepPort the part from the first ":" on is cut; with domainOnly the host is
// reduced to its last two dot-separated labels (before the port is cut).
Text UrlHost(const Text& address, bool domainOnly = false, bool keepPort = false);

// The number after the last ":" of the host and port (ToInteger, so a port
// that is not a number gives 0); otherwise 443 for a secure address, else 80.
int UrlPort(const Text& address);

// The address from the first "/" at or after the first occurrence of the
// host (searched from the start, case folded) to its end, in the address's
// own case; "/" when there is none.
Text UrlPath(const Text& address);

// An address is fetched over TLS when it begins with "https" in any case,
// with or without "://" after it.
bool IsSecureAddress(const Text& address);

// What a request to an address sends: the server to connect to, the port as
// the layer's 16-bit port parameter takes it (UrlPort cut to its low 16
// bits), the object of the request (path and query) and whether it goes
// over TLS.
struct RequestParts {
  Text host;
  std::uint16_t port = 0;
  Text object;
  bool secure = false;
};
RequestParts PartsOfRequest(const Text& address);

// Where a 301 from `address` with the location `location` leads; the empty
// text when the location cannot be followed (it is empty, or holds a control
// byte: a CR or LF would end up inside the request line).
//
// The location itself when it names a path or query of its own; joined to
// the old address's scheme, host and port when it begins with "/" (to its
// scheme alone when it begins with "//"); otherwise, a bare scheme and host,
// followed by the old address's path and query. The follow-up keeps the old
// request's security wherever the location names no scheme of its own: a
// secure address without "https://" in front leads on to "https://", never
// to plain "http://".
Text FollowUpAddress(const Text& location, const Text& address);

// "https" for a secure request, else "http".
std::string_view SchemeName(bool secure);

// The object of a request as it goes on the request line: the fragment
// dropped, a "/" in front unless it begins with one, and the bytes that may
// not appear there raw (controls, space, DEL, bytes of 0x80 and more, as code
// page 936 texts have them, and " < > \ ^ ` { | }) percent-encoded in upper
// case. Percent escapes already there stay as they are.
std::string RequestTarget(std::string_view object);

// The whole address of a request: `server` ("scheme://host[:port]", one
// trailing "/" dropped) followed by the request target of `object`.
std::string JoinRequestTarget(std::string_view server, std::string_view object);

// The address of a proxy named by a proxy list: as given when it names a
// scheme ("://"), else reached over plain http.
std::string ProxyAddress(std::string_view server);

}  // namespace idwatch
