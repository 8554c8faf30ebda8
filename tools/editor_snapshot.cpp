// build/editor_snapshot: the editor as it looks when first opened on program 0, drawn with the
// headless canvas into a PNG file. It has no window system: the editor is built and painted
// exactly as a host's open and first paint would, onto an image instead of a window.
#include <cstdio>
#include <cstring>
#include <memory>

#include "editor/qor_gui.h"
#include "editor/unhosted.h"
#include "engine/synth_engine.h"
#include "platform/headless/image_canvas.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: editor_snapshot OUTPUT.png\n");
    return 2;
  }
  const char* output = argv[1];

  UnhostedEngine snapshot;
  SynthEngine& engine = snapshot.engine;

  int status = 0;
  {
    UnhostedOwner owner;
    qorGui editor(owner, engine);
    editor.open(nullptr);
    ImageCanvas canvas(snapshot.width(), snapshot.height());
    editor.paint(canvas);
    if (engine.engineState == nullptr || !canvas.writePng(output)) {
      std::remove(output);
      std::fprintf(stderr, "%s: could not write the picture\n", output);
      status = 1;
    }
    editor.close();
  }
  return status;
}
