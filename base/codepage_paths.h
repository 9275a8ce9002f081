#pragma once
// Utf8ToCp936 with the run of Chinese text taken eight characters a step
// with AVX2 (where the processor has it, on x86-64) or without: the two must
// give the same bytes, which the tests hold them to on a processor that has
// it. The program calls Utf8ToCp936 (base/codepage.h), which takes the wide
// run wherever it can. Any thread; never fails.

#include <string>
#include <string_view>

namespace idwatch::codepage_paths {

std::string Utf8ToCp936(std::string_view utf8, bool wideRuns);
bool WideRunsAvailable();

}  // namespace idwatch::codepage_paths
