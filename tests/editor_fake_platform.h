// A window system of the tests' own, linked in place of a real backend: createEditorWindow makes
// a FakeWindow that records what the editor asks of it, and startFileDialog answers from a
// script. The editor cannot tell it from X11.
#pragma once

#include <string>
#include <vector>

#include "platform/editor_window.h"

class FakeWindow : public EditorWindow {
 public:
  FakeWindow(void* parent, int width, int height, WindowClient& client);
  ~FakeWindow() override;

  void* handle() const override { return const_cast<FakeWindow*>(this); }
  void invalidate() override { ++invalidations; }
  // Paints into back, when one is set, on the first round (the window's exposure) and whenever
  // a paint was asked for since the last round.
  void processEvents() override;
  void showEditField(int x, int y, int width, int height, const char* text) override;
  void hideEditField() override { fieldShown = false; }
  void setShown(bool on) override { shown = on; }
  void editFieldText(char* text, int capacity) const override;

  // The window the editor created last, while it exists.
  static FakeWindow* current;
  static int created;

  void* parent;
  int width, height;
  WindowClient& client;
  Canvas* back = nullptr;
  int invalidations = 0;
  int paintedAt = 0;
  bool exposed = false;
  bool shown = true;

  bool fieldShown = false;
  int fieldX = 0, fieldY = 0, fieldWidth = 0, fieldHeight = 0;
  std::string fieldShownWith;  // the text the field was given when shown
  std::string typed;           // what the user has typed into it since
};

struct DialogRequest {
  FileDialog::Kind kind;
  std::string title, filterName, pattern, defaultExtension, startFolder;
};

// What the next dialogs answer: they run for runningPolls polls, then answer with answer (and
// path when Chosen). available false means no dialog program exists.
struct FakeDialogs {
  static void reset();
  static std::vector<DialogRequest> requests;
  static FileDialog::State answer;
  static std::string path;
  static int runningPolls;
  static bool available;
};
