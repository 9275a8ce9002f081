#pragma once
// The code page 936 codes that the Windows converter decodes and glibc's
// CP936 table does not: the user-defined areas and the unassigned codes,
// which Windows maps into the private use area U+E000..U+E864. The Linux
// side decodes these where iconv stops, so that its tables are the ones
// Windows gives (base/cp936_platform.h).
// A pure lookup over a constant table, any thread.

namespace idwatch::cp936 {

// The unit that Windows decodes the two-byte code lead * 256 + trail to when
// glibc has none. 0 for other codes.
char16_t PrivateUseUnit(unsigned code);

}  // namespace idwatch::cp936
