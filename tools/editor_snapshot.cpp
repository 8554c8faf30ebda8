// build/editor_snapshot: the editor as it looks when first opened on program 0, drawn with the
// headless canvas into a PNG file. It has no window system: the editor is built and painted
// exactly as a host's open and first paint would, onto an image instead of a window.
#include <cstdio>
#include <cstring>
#include <memory>

#include "editor/qor_gui.h"
#include "engine/synth_engine.h"
#include "platform/headless/image_canvas.h"

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int32_t kBlockSize = 1024;

// One thread and no audio: nothing to exclude, no host memo to drop.
class SnapshotOwner : public EditorOwner {
 public:
  explicit SnapshotOwner(SynthEngine& engine) : engine_(engine) {}
  AudioEffect* effect() override { return nullptr; }
  SynthEngine& engine() override { return engine_; }
  bool ready() const override { return true; }
  void beginChange() override {}
  void endChange() override {}
  void patchChanged() override {}

 private:
  SynthEngine& engine_;
};

}  // namespace

// The picture needs no window and no dialog; the editor gets none.
std::unique_ptr<EditorWindow> createEditorWindow(void*, int, int, WindowClient&) {
  return nullptr;
}
std::unique_ptr<FileDialog> startFileDialog(FileDialog::Kind, const char*, const char*, const char*,
                                            const char*, const char*) {
  return nullptr;
}

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: editor_snapshot OUTPUT.png\n");
    return 2;
  }
  const char* output = argv[1];

  // The defaults the effect object gives its engine before init.
  static char modulePath[kModulePathBytes];
  SynthEngine engine;
  engine.sampleRate = kSampleRate;
  engine.inverseSampleRate = 1.0f / kSampleRate;
  engine.maxBlockSize = kBlockSize;
  engine.hostFlags = kHostFlagReceiveEvents | kHostFlagReceiveMidi;
  engine.modulePath = modulePath;
  engine.editorScale = 1.0f;
  engine.init();
  float paramValues[kParameterCount] = {};
  engine.paramValues = paramValues;

  int status = 0;
  {
    SnapshotOwner owner(engine);
    qorGui editor(owner, engine);
    editor.open(nullptr);
    ImageCanvas canvas(int(float(engine.editorWidth) * engine.editorScale),
                       int(float(engine.editorHeight) * engine.editorScale));
    editor.paint(canvas);
    if (engine.engineState == nullptr || !canvas.writePng(output)) {
      std::remove(output);
      std::fprintf(stderr, "%s: could not write the picture\n", output);
      status = 1;
    }
    editor.close();
  }
  engine.paramValues = nullptr;
  engine.shutdown();
  return status;
}
