#!/usr/bin/env python3
"""Writes base/gb18030_table.h, the data of the GB18030 four-byte codes that
base/gb18030.cpp reads, from glibc's iconv "GB18030" on this machine (the
reference the program is tested against).

    scripts/make-gb18030-table.py [OUT]     (default: base/gb18030_table.h)

What it writes:
- the four-byte codes of the Basic Multilingual Plane as ranges: each range
  is a run of consecutive code numbers that stand for consecutive code
  points, in the order of the numbers;
- the two-byte codes that code page 936 (GBK) leaves unassigned, and so to
  its private-use characters, while GB18030 gives them other characters,
  with the four-byte code such a character had before the standard moved it
  to its two-byte code, where it had one.

Run it once when the reference changes; the output is committed. It checks
the whole mapping both ways, so a converter that it cannot describe this
way makes it stop instead of writing a wrong table.
"""
import ctypes
import ctypes.util
import os
import struct
import sys

BMP_FOUR_BYTE_CODES = 39420  # 81 30 81 30 .. 84 31 A4 39


class Iconv:
    """One glibc conversion descriptor, used a character at a time."""

    def __init__(self, to, source):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        self.libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_char_p),
                                                         ctypes.POINTER(ctypes.c_size_t)] * 2
        self.cd = self.libc.iconv_open(to.encode(), source.encode())
        if self.cd in (None, ctypes.c_void_p(-1).value):
            sys.exit(f"iconv cannot convert from {source} to {to}")

    def __call__(self, data):
        """The converted bytes, or None when iconv rejects any of the input."""
        self.libc.iconv(self.cd, None, None, None, None)
        source = ctypes.create_string_buffer(data, len(data))
        target = ctypes.create_string_buffer(64)
        inp, in_left = ctypes.c_char_p(ctypes.addressof(source)), ctypes.c_size_t(len(data))
        outp, out_left = ctypes.c_char_p(ctypes.addressof(target)), ctypes.c_size_t(64)
        result = self.libc.iconv(self.cd, ctypes.byref(inp), ctypes.byref(in_left),
                                 ctypes.byref(outp), ctypes.byref(out_left))
        if result == ctypes.c_size_t(-1).value or in_left.value:
            return None
        return target.raw[:64 - out_left.value]


def four_byte_code(number):
    b4 = number % 10
    number //= 10
    b3 = number % 126
    number //= 126
    return bytes([0x81 + number // 10, 0x30 + number % 10, 0x81 + b3, 0x30 + b4])


def number_of(code):
    return (((code[0] - 0x81) * 10 + code[1] - 0x30) * 126 + code[2] - 0x81) * 10 + code[3] - 0x30


def is_private_use(point):
    return 0xE000 <= point <= 0xF8FF


def main():
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "base", "gb18030_table.h")
    encode = Iconv("GB18030", "UTF-32LE")
    decode = Iconv("UTF-32LE", "GB18030")
    gbk = Iconv("UTF-32LE", "CP936")

    def decoded(code):
        units = decode(code)
        if units is None or len(units) != 4:
            return None
        return struct.unpack("<I", units)[0]

    # Every code point of the plane that has a four-byte code.
    points_by_number = {}
    for point in list(range(0x80, 0xD800)) + list(range(0xE000, 0x10000)):
        code = encode(struct.pack("<I", point))
        if code is not None and len(code) == 4:
            number = number_of(code)
            if number >= BMP_FOUR_BYTE_CODES or number in points_by_number:
                sys.exit(f"U+{point:04X}: four-byte code {code.hex()} out of range or taken twice")
            points_by_number[number] = point
    # Decoding agrees: every number decodes to its point, no other decodes.
    for number in range(BMP_FOUR_BYTE_CODES):
        if decoded(four_byte_code(number)) != points_by_number.get(number):
            sys.exit(f"{four_byte_code(number).hex()} does not decode to the point that encodes to it")
    # Beyond the plane the codes are one linear run from 90 30 81 30, which
    # decodes whole; a few of those characters are written with two-byte
    # codes instead (kMovedCharacters).
    for point in range(0x10000, 0x110000):
        code = four_byte_code(189000 + point - 0x10000)
        if decoded(code) != point or encode(struct.pack("<I", point)) not in (code, None) and \
                len(encode(struct.pack("<I", point))) != 2:
            sys.exit(f"U+{point:X} is not on the linear run of four-byte codes")

    ranges = []
    for number in sorted(points_by_number):
        point = points_by_number[number]
        if ranges and ranges[-1][0] + ranges[-1][2] == number and ranges[-1][1] + ranges[-1][2] == point:
            ranges[-1][2] += 1
        else:
            ranges.append([number, point, 1])

    # The two-byte codes GBK leaves unassigned that GB18030 gives characters
    # other than private-use ones.
    moved = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail == 0x7F:
                continue
            code = bytes([lead, trail])
            point = decoded(code)
            if point is None or is_private_use(point) or gbk(code) is not None:
                continue
            moved.append([lead << 8 | trail, point, None])
    # Numbers that decode to nothing are the codes of characters the standard
    # moved to two-byte codes: between the points of the numbers around a gap
    # lie exactly as many such characters, in the same order.
    gaps = [n for n in range(BMP_FOUR_BYTE_CODES) if n not in points_by_number]
    runs = []
    for number in gaps:
        if runs and runs[-1][-1] + 1 == number:
            runs[-1].append(number)
        else:
            runs.append([number])
    by_point = {entry[1]: entry for entry in moved}
    for run in runs:
        below, above = points_by_number[run[0] - 1], points_by_number[run[-1] + 1]
        between = sorted(p for p in by_point if below < p < above)
        if len(between) != len(run):
            sys.exit(f"the gap at {four_byte_code(run[0]).hex()} does not match the moved characters")
        for number, point in zip(run, between):
            by_point[point][2] = number
            # Python's own codec still writes the older edition's codes.
            if chr(point).encode("gb18030") != four_byte_code(number):
                sys.exit(f"U+{point:04X}: Python's codec does not confirm {four_byte_code(number).hex()}")

    with open(out_path, "w", encoding="utf-8") as out:
        out.write(HEADER)
        out.write(f"inline constexpr FourByteRange kFourByteRanges[] = {{  // {len(ranges)}\n")
        line = "   "
        for number, point, count in ranges:
            item = f" {{{number}, 0x{point:04X}, {count}}},"
            if len(line) + len(item) > 116:
                out.write(line + "\n")
                line = "   "
            line += item
        out.write(line + "\n};\n\n")
        out.write(MOVED_COMMENT)
        out.write(f"inline constexpr MovedCharacter kMovedCharacters[] = {{  // {len(moved)}\n")
        line = "   "
        for code, point, number in moved:
            old = "kNone" if number is None else str(number)
            item = f" {{0x{code:04X}, 0x{point:04X}, {old}}},"
            if len(line) + len(item) > 116:
                out.write(line + "\n")
                line = "   "
            line += item
        out.write(line + "\n};\n\n}  // namespace idwatch::gb18030::table\n")


HEADER = """#pragma once
// Written by scripts/make-gb18030-table.py from glibc's iconv "GB18030";
// do not edit by hand. Read by base/gb18030.cpp only.

#include <cstdint>

namespace idwatch::gb18030::table {

// `count` four-byte codes numbered from `firstNumber` stand for the code
// points from `firstPoint` on, one after another. In the order of the
// numbers; a number in no range stands for no character.
struct FourByteRange {
  std::uint16_t firstNumber;
  char16_t firstPoint;
  std::uint16_t count;
};

"""

MOVED_COMMENT = """// The two-byte codes that code page 936 leaves to private-use characters and
// GB18030 gives `point`, with the number of the four-byte code the standard
// gave `point` before (kNone where it had none in the plane).
inline constexpr std::uint32_t kNone = 0xFFFFFFFF;
struct MovedCharacter {
  std::uint16_t code;
  char32_t point;
  std::uint32_t oldNumber;
};

"""

if __name__ == "__main__":
    main()
