#pragma once
// Gzip bodies for the tests of the layers' decoding, written here without a
// compression library (none is at hand in the Windows build): one deflate
// block with the fixed codes, every byte a literal except that a run of one
// byte is sent as matches of 258 bytes at distance 1. So a long run makes a
// small body that inflates some 160-fold, which is what a test of the body
// limit needs.
//
//   server.Script(HttpResponse("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, Gzip("hello")));
//   Gzip(std::string(40u << 20, 'A'))  // about 250 KB, inflating to 40 MiB

#include <cstddef>
#include <string>
#include <string_view>

namespace idwatch::test {

// `data` in the gzip format (RFC 1952), CRC and length included.
std::string Gzip(std::string_view data);

// The same as Gzip(std::string(count, byte)) without making the run itself.
std::string GzipRun(char byte, std::size_t count);

}  // namespace idwatch::test
