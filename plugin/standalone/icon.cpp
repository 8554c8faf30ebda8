// build/kestrune.png: the program's icon, the editor's first knob filling it, drawn with the
// headless canvas at the scale that takes, as the editor draws it when first opened on program 0;
// and the same pixels as source (icon_pixels.h) for the program's window.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "editor/editor_owner.h"
#include "editor/qor_gui.h"
#include "editor/unhosted.h"
#include "platform/headless/image_canvas.h"
#include "plugin/standalone/icon_pixels.h"

namespace {

// The square around the first knob in the unscaled editor, its body and a margin.
constexpr int kKnobLeft = 2;
constexpr int kKnobTop = 22;
constexpr int kKnobSpan = 60;
constexpr float kScale = float(kIconSize) / float(kKnobSpan);
constexpr int kPixelsALine = 8;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kColour = 0x00FFFFFFu;

// The icon's pixels as the definition icon_pixels.h declares; the image is opaque, whatever its
// unused byte holds.
bool writePixels(cairo_surface_t* icon, const char* path) {
  FILE* file = std::fopen(path, "w");
  if (file == nullptr) return false;
  std::fprintf(file,
               "// Written by kestrune_icon from the picture of kestrune.png.\n"
               "#include \"plugin/standalone/icon_pixels.h\"\n\n"
               "const uint32_t kIconPixels[kIconSize * kIconSize] = {");
  cairo_surface_flush(icon);
  const unsigned char* data = cairo_image_surface_get_data(icon);
  const int stride = cairo_image_surface_get_stride(icon);
  for (int y = 0; y < kIconSize; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < kIconSize; ++x) {
      const char* gap = x % kPixelsALine == 0 ? "\n   " : "";
      std::fprintf(file, "%s 0x%08Xu,", gap, (row[x] & kColour) | kOpaque);
    }
  }
  std::fprintf(file, "\n};\n");
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || argv[1][0] == '\0' || argv[1][0] == '-' || argv[2][0] == '\0' ||
      argv[2][0] == '-') {
    std::fprintf(stderr, "usage: kestrune_icon OUTPUT.png PIXELS.cpp\n");
    return 2;
  }
  const char* output = argv[1];
  const char* pixels = argv[2];

  bool written = false;
  {
    UnhostedEngine snapshot;
    snapshot.engine.editorScale = kScale;
    UnhostedOwner owner;
    qorGui editor(owner, snapshot.engine);
    editor.open(nullptr);
    ImageCanvas canvas(snapshot.width(), snapshot.height());
    editor.paint(canvas);
    editor.close();

    cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kIconSize, kIconSize);
    cairo_t* cr = cairo_create(icon);
    cairo_set_source_surface(cr, canvas.surface(), -kKnobLeft * kScale, -kKnobTop * kScale);
    cairo_paint(cr);
    cairo_destroy(cr);
    written = cairo_surface_write_to_png(icon, output) == CAIRO_STATUS_SUCCESS &&
              writePixels(icon, pixels);
    cairo_surface_destroy(icon);
  }
  releaseFontCaches();
  if (!written) {
    std::remove(output);
    std::remove(pixels);
    std::fprintf(stderr, "%s, %s: could not write the icon\n", output, pixels);
    return 1;
  }
  return 0;
}
