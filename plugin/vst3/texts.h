// The VST 3 door's texts: the instrument's bytes into the interface's fixed fields, as they are
// (8-bit) or widened one for one to UTF-16 (Latin-1, of which ASCII is the start), always
// terminated; and back from UTF-16 for a text of such characters only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/bounded_text.h"
#include "vst3/base.h"

inline void widen(const char* text, vst3::Utf16* wide, size_t capacity) {
  size_t k = 0;
  for (; k + 1 < capacity && text[k] != '\0'; ++k)
    wide[k] = vst3::Utf16(uint8_t(text[k]));
  wide[k] = 0;
}

inline bool narrow(const vst3::Utf16* wide, char* text, size_t capacity) {
  size_t k = 0;
  for (; wide[k] != 0; ++k) {
    if (k + 1 >= capacity || wide[k] > 0xFF) return false;
    text[k] = char(uint8_t(wide[k]));
  }
  text[k] = '\0';
  return true;
}

template <size_t N>
void copyText(char (&field)[N], const char* text) {
  copyBounded(field, text, N - 1);
}

template <size_t N>
void copyText(vst3::Utf16 (&field)[N], const char* text) {
  widen(text, field, N);
}
