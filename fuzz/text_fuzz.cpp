// The text primitives against the reference scans: FindText and
// FindTextReverse under the character-stepping rule, TrimBoth,
// RemoveAllSpaces, SplitText, ReplaceText and ToInteger.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"
#include "base/text_array.h"
#include "fuzz/check.h"
#include "fuzz/reference.h"

using namespace idwatch;
namespace ref = idwatch::reference;
using fuzz::Cut;
using fuzz::S;
using fuzz::Same;

namespace {

int Position(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: return data.ConsumeIntegralInRange(-3, 40);
    case 1: return data.ConsumeIntegral<int>();
    default: return data.ConsumeIntegralInRange(0, 8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const std::string sought = Cut(data.ConsumeRandomLengthString(12));
  const std::string replacement = Cut(data.ConsumeRandomLengthString(8));
  const int start = Position(data);
  const int count = data.ConsumeBool() ? data.ConsumeIntegralInRange(-2, 6) : kNoLimit;
  const int maximum = data.ConsumeBool() ? data.ConsumeIntegralInRange(-2, 6) : kNoLimit;
  const bool flag = data.ConsumeBool();
  const std::string text = Cut(data.ConsumeRemainingBytesAsString());
  const Text t(text), s(sought), r(replacement);

  Same("FindText", FindText(t, s, start, flag), ref::Find(text, sought, start, flag));
  Same("FindText from 1", FindText(t, s), ref::Find(text, sought, 1, false));
  Same("FindTextReverse", FindTextReverse(t, s, flag), ref::FindReverse(text, sought, flag));
  Same("TextLeft", S(TextLeft(t, start)), ref::Left(text, start));
  Same("TextRight", S(TextRight(t, start)), ref::Right(text, start));
  Same("TextMid", S(TextMid(t, start, count)), ref::Mid(text, start, count));
  Same("ToLower", S(ToLower(t)), ref::Lower(text));
  Same("TrimBoth", S(TrimBoth(t)), ref::TrimBoth(text));
  Same("RemoveAllSpaces", S(RemoveAllSpaces(t)), ref::RemoveAllSpaces(text));
  Same("ReplaceText", S(ReplaceText(t, s, r, start, count, flag)),
       ref::Replace(text, sought, replacement, start, count == kNoLimit ? -1 : count, flag));
  Same("ToInteger", ToInteger(t), ref::ToInteger(text));

  const TextArray pieces = SplitText(t, s, maximum);
  const std::vector<std::string> expected = ref::Split(text, sought, maximum);
  Same("SplitText size", pieces.Size(), static_cast<int>(expected.size()));
  for (int i = 1; i <= pieces.Size(); ++i) Same("SplitText piece", S(pieces.At(i)), expected[i - 1]);
  return 0;
}
