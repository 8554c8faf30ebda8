// mkdtemp for the tests that make a scratch folder: the C library's own, or on Windows, whose C
// library lacks it, the same made from its mktemp and mkdir.
#pragma once

#include <stdlib.h>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>

inline char* mkdtemp(char* pattern) {
  return _mktemp(pattern) != nullptr && _mkdir(pattern) == 0 ? pattern : nullptr;
}
#endif
