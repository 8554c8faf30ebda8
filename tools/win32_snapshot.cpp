// win32_snapshot: the editor as it looks when first opened on program 0, drawn by GDI into an
// off-screen bitmap and written as a PNG file (the picture in docs/editor-win32.png). It opens no
// window: the editor is built and painted exactly as a host's open and first paint would.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "editor/qor_gui.h"
#include "editor/unhosted.h"
#include "engine/synth_engine.h"
#include "platform/win32/gdi_canvas.h"

namespace {

// The most a stored deflate block holds.
constexpr size_t kStoredBlockBytes = 65535;

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
  constexpr uint32_t kModulus = 65521;
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % kModulus;
    b = (b + a) % kModulus;
  }
  return (b << 16) | a;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(value >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  putBigEndian(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  putBigEndian(out, crc32(body.data(), body.size()));
}

// An 8-bit RGB PNG of pixels given as 0x00RRGGBB rows, top row first. The image data is a zlib
// stream of stored (uncompressed) blocks: larger than need be, and needs no compressor.
std::vector<uint8_t> encodePng(const std::vector<uint32_t>& pixels, int width, int height) {
  std::vector<uint8_t> rows;
  rows.reserve(size_t(height) * (size_t(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
      rows.push_back(uint8_t(p >> 16));
      rows.push_back(uint8_t(p >> 8));
      rows.push_back(uint8_t(p));
    }
  }
  std::vector<uint8_t> stream = {0x78, 0x01};
  for (size_t start = 0; start < rows.size(); start += kStoredBlockBytes) {
    const size_t length = std::min(kStoredBlockBytes, rows.size() - start);
    stream.push_back(start + length == rows.size() ? 1 : 0);
    stream.push_back(uint8_t(length));
    stream.push_back(uint8_t(length >> 8));
    stream.push_back(uint8_t(~length));
    stream.push_back(uint8_t(~length >> 8));
    stream.insert(stream.end(), rows.begin() + std::ptrdiff_t(start),
                  rows.begin() + std::ptrdiff_t(start + length));
  }
  putBigEndian(stream, adler32(rows));

  std::vector<uint8_t> header;
  putBigEndian(header, uint32_t(width));
  putBigEndian(header, uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, standard filters, plain
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", stream);
  putChunk(png, "IEND", {});
  return png;
}

// The bitmap's pixels as 0x00RRGGBB, top row first; empty when the system refuses them.
std::vector<uint32_t> readPixels(HDC dc, HBITMAP bitmap, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  if (GetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS) != height)
    return {};
  return pixels;
}

bool writeFile(const char* path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: win32_snapshot OUTPUT.png\n");
    return 2;
  }
  const char* output = argv[1];

  UnhostedEngine snapshot;
  SynthEngine& engine = snapshot.engine;

  const int width = snapshot.width();
  const int height = snapshot.height();
  std::vector<uint32_t> pixels;
  {
    UnhostedOwner owner;
    qorGui editor(owner, engine);
    // No parent: the editor is built and set for its first paint, with no window.
    editor.open(nullptr);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC memory = CreateCompatibleDC(screen);
    if (bitmap != nullptr && memory != nullptr) {
      const HGDIOBJ before = SelectObject(memory, bitmap);
      {
        GdiCanvas canvas(memory);
        editor.paint(canvas);
      }
      SelectObject(memory, before);
      if (engine.engineState != nullptr) pixels = readPixels(memory, bitmap, width, height);
    }
    if (memory != nullptr) DeleteDC(memory);
    if (bitmap != nullptr) DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    editor.close();
  }
  if (pixels.empty() || !writeFile(output, encodePng(pixels, width, height))) {
    std::remove(output);
    std::fprintf(stderr, "%s: could not write the picture\n", output);
    return 1;
  }
  return 0;
}
