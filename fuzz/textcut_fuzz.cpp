// TextBetween and TextBetweenAll, with every option, against reference loops
// written from the rules; and the invariants of every collection: pieces
// trimmed in front, none empty, none longer than the maximum, the result rule.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/text_array.h"
#include "fuzz/check.h"
#include "fuzz/reference.h"
#include "textcut/text_between.h"

using namespace idwatch;
namespace ref = idwatch::reference;
using fuzz::Cut;
using fuzz::Holds;
using fuzz::S;
using fuzz::Same;

namespace {

// Markers are short and often one of a few bytes, so that they occur.
std::string Marker(FuzzedDataProvider& data) {
  static const char* const kCommon[] = {"{", "}", "/", "\"", ">", "#\xD2\xFD\xBA\xC5", "\xA3\xBA", "a", "B", ""};
  if (data.ConsumeBool()) return kCommon[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kCommon) - 1)];
  return Cut(data.ConsumeRandomLengthString(6));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const std::string left = Marker(data);
  const std::string right = Marker(data);
  ref::AllOptions options;
  options.caseSensitive = data.ConsumeBool();
  options.maximumLength = data.ConsumeBool() ? data.ConsumeIntegralInRange(-1, 6) : 0;
  options.prefix = Cut(data.ConsumeRandomLengthString(3));
  options.suffix = Cut(data.ConsumeRandomLengthString(3));
  options.includeLeft = data.ConsumeBool();
  options.includeRight = data.ConsumeBool();
  options.start = data.ConsumeIntegralInRange(-2, 30);
  const int before = data.ConsumeIntegralInRange(0, 2);
  const std::string text = Cut(data.ConsumeRemainingBytesAsString());
  const Text t(text), l(left), r(right);

  Same("TextBetween", S(TextBetween(t, l, r, options.start, options.caseSensitive)),
       ref::Between(text, left, right, options.start, options.caseSensitive));

  TextArray pieces;
  std::vector<std::string> expected;
  for (int i = 0; i < before; ++i) {
    pieces.Append(Text("held"));
    expected.push_back("held");
  }
  const int result = TextBetweenAll(t, l, r, pieces,
                                    {.caseSensitive = options.caseSensitive,
                                     .maximumLength = options.maximumLength,
                                     .prefix = Text(options.prefix),
                                     .suffix = Text(options.suffix),
                                     .includeLeftMarker = options.includeLeft,
                                     .includeRightMarker = options.includeRight,
                                     .start = options.start});
  const int expectedResult = ref::BetweenAll(text, left, right, expected, options);
  Same("TextBetweenAll result", result, expectedResult);
  Same("TextBetweenAll size", pieces.Size(), static_cast<int>(expected.size()));
  for (int i = 1; i <= pieces.Size(); ++i) Same("TextBetweenAll piece", S(pieces.At(i)), expected[i - 1]);

  // The invariants, on the plain collection: every piece trimmed, not empty,
  // not longer than the maximum; the result 0 or the size.
  TextArray plain;
  const int plainResult = TextBetweenAll(t, l, r, plain, {.maximumLength = options.maximumLength});
  Holds("result is 0 or the size", plainResult == 0 ? plain.Size() == 0 : plainResult == plain.Size());
  for (const Text& piece : plain) {
    Holds("piece not empty", !piece.IsEmpty());
    // No space in front (a space at the end can stay only in front of a
    // lone byte, which trimming drops without trimming further).
    const std::string_view b = piece.Bytes();
    Holds("piece trimmed in front", b[0] != ' ' && !(b.size() > 1 && b[0] == '\xA1' && b[1] == '\xA1'));
    Holds("piece within the maximum", options.maximumLength == 0 || TextLength(piece) <= options.maximumLength);
  }
  return 0;
}
