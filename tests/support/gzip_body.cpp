// The gzip writer of gzip_body.h: a deflate block with the fixed codes of
// RFC 1951, section 3.2.6.

#include "tests/support/gzip_body.h"

#include <array>
#include <cstdint>

namespace idwatch::test {
namespace {

constexpr std::size_t kLongestMatch = 258;

std::uint32_t CrcTableEntry(std::uint32_t n) {
  for (int bit = 0; bit < 8; ++bit) n = (n & 1) ? 0xEDB88320u ^ (n >> 1) : n >> 1;
  return n;
}

// The CRC-32 of gzip, taken over a run of `count` bytes, piece by piece.
class Crc32 {
 public:
  Crc32() {
    for (std::uint32_t n = 0; n < 256; ++n) table_[n] = CrcTableEntry(n);
  }
  void Add(unsigned char byte, std::size_t count = 1) {
    for (std::size_t i = 0; i < count; ++i) crc_ = table_[(crc_ ^ byte) & 0xFF] ^ (crc_ >> 8);
  }
  std::uint32_t Value() const { return crc_ ^ 0xFFFFFFFFu; }

 private:
  std::array<std::uint32_t, 256> table_{};
  std::uint32_t crc_ = 0xFFFFFFFFu;
};

// Bits in deflate's order: the first bit into the lowest bit of a byte.
class BitWriter {
 public:
  void Bits(std::uint32_t value, int count) {  // the value's low bit first
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  void Code(std::uint32_t code, int length) {  // a Huffman code, its high bit first
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  std::string Done() {
    if (used_ != 0) bytes_ += static_cast<char>(current_);
    used_ = 0;
    return std::move(bytes_);
  }

 private:
  void Bit(std::uint32_t bit) {
    current_ |= bit << used_;
    if (++used_ == 8) {
      bytes_ += static_cast<char>(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  std::string bytes_;
  std::uint32_t current_ = 0;
  int used_ = 0;
};

void Literal(BitWriter& out, unsigned char byte) {
  if (byte < 144) {
    out.Code(0x30 + byte, 8);
  } else {
    out.Code(0x190 + (byte - 144), 9);
  }
}

// A match of 258 bytes (length code 285, no extra bits) at distance 1
// (distance code 0, no extra bits).
void LongestMatchAtDistanceOne(BitWriter& out) {
  out.Code(0xC0 + (285 - 280), 8);
  out.Code(0, 5);
}

void Run(BitWriter& out, Crc32& crc, unsigned char byte, std::size_t count) {
  if (count == 0) return;
  crc.Add(byte, count);
  Literal(out, byte);
  std::size_t left = count - 1;
  for (; left >= kLongestMatch; left -= kLongestMatch) LongestMatchAtDistanceOne(out);
  for (; left > 0; --left) Literal(out, byte);
}

std::string Wrap(std::string deflated, std::uint32_t crc, std::size_t size) {
  std::string gzip("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
  gzip += deflated;
  for (std::uint32_t value : {crc, static_cast<std::uint32_t>(size)}) {
    for (int i = 0; i < 4; ++i) gzip += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return gzip;
}

void BlockStart(BitWriter& out) {
  out.Bits(1, 1);  // the final block
  out.Bits(1, 2);  // with the fixed codes
}

void BlockEnd(BitWriter& out) { out.Code(0, 7); }  // code 256

}  // namespace

std::string Gzip(std::string_view data) {
  BitWriter out;
  Crc32 crc;
  BlockStart(out);
  for (std::size_t at = 0; at < data.size();) {
    std::size_t end = at + 1;
    while (end < data.size() && data[end] == data[at]) ++end;
    Run(out, crc, static_cast<unsigned char>(data[at]), end - at);
    at = end;
  }
  BlockEnd(out);
  return Wrap(out.Done(), crc.Value(), data.size());
}

std::string GzipRun(char byte, std::size_t count) {
  BitWriter out;
  Crc32 crc;
  BlockStart(out);
  Run(out, crc, static_cast<unsigned char>(byte), count);
  BlockEnd(out);
  return Wrap(out.Done(), crc.Value(), count);
}

}  // namespace idwatch::test
