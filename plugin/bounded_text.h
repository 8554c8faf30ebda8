// Texts handed to a host: copied up to a fixed limit and always terminated.
#pragma once

#include <cstddef>
#include <cstring>

// Copies at most limit characters of source, stopping at its terminator, and terminates text. A
// missing source gives an empty text.
inline void copyBounded(char* text, const char* source, size_t limit) {
  size_t length = 0;
  if (source != nullptr) {
    while (length < limit && source[length] != 0)
      ++length;
    std::memcpy(text, source, length);
  }
  text[length] = 0;
}
