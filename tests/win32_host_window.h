// What a Windows test host does around an editor: its frame window and the parents it makes in
// it, the message loop's round, and the editor's picture read back from the screen.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/editor_pixels.h"

// Registers a plain window class named className for the host's windows, and makes the host's
// top-level frame of that class; nullptr when it cannot be made.
inline HWND createHostFrame(const char* className, const char* title, int width, int height) {
  WNDCLASSEXA parentClass{};
  parentClass.cbSize = sizeof parentClass;
  parentClass.lpfnWndProc = DefWindowProcA;
  parentClass.hInstance = GetModuleHandleA(nullptr);
  parentClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  parentClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  parentClass.lpszClassName = className;
  RegisterClassExA(&parentClass);
  return CreateWindowExA(0, className, title, WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Handles the waiting messages the way a host's loop does.
inline void dispatchMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The editor window's pixels as 0x00BBGGRR, row by row, read back from the screen; empty when
// the window cannot be read.
inline std::vector<uint32_t> capture(HWND window) {
  std::vector<uint32_t> pixels;
  if (window == nullptr) return pixels;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kEditorWidth;
  info.bmiHeader.biHeight = -kEditorHeight;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(window);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory != nullptr && bitmap != nullptr) {
    HGDIOBJ before = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, kEditorWidth, kEditorHeight, screen, 0, 0, SRCCOPY)) {
      GdiFlush();
      const auto* rgb = static_cast<const uint32_t*>(bits);
      pixels.resize(size_t(kEditorWidth) * kEditorHeight);
      for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = rgb[i];
        pixels[i] = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
      }
    }
    SelectObject(memory, before);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(window, screen);
  return pixels;
}

// A mouse message's position.
inline LPARAM point(POINT p) {
  return MAKELPARAM(p.x, p.y);
}
