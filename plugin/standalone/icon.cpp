// build/kestrune.png: the program's icon, the editor's first knob filling it, drawn with the
// headless canvas at the scale that takes, as the editor draws it when first opened on program 0.
#include <cairo.h>

#include <cstdio>
#include <memory>

#include "editor/editor_owner.h"
#include "editor/qor_gui.h"
#include "platform/headless/image_canvas.h"
#include "tools/standalone_engine.h"

namespace {

constexpr int kIconSize = 128;
// The square around the first knob in the unscaled editor, its body and a margin.
constexpr int kKnobLeft = 2;
constexpr int kKnobTop = 22;
constexpr int kKnobSpan = 60;
constexpr float kScale = float(kIconSize) / float(kKnobSpan);

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: kestrune_icon OUTPUT.png\n");
    return 2;
  }
  const char* output = argv[1];

  bool written = false;
  {
    StandaloneEngine snapshot;
    snapshot.engine.editorScale = kScale;
    StandaloneOwner owner;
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
    written = cairo_surface_write_to_png(icon, output) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(icon);
  }
  releaseFontCaches();
  if (!written) {
    std::remove(output);
    std::fprintf(stderr, "%s: could not write the icon\n", output);
    return 1;
  }
  return 0;
}
