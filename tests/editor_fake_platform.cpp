// The tests' window system: a window that only records, and dialogs that answer from a script;
// and, since the tests draw text, the release of the font caches at the end.
#include "tests/editor_fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/font_cache_release.h"

// Window and dialogs keep their shared state in statics, because the editor creates both through
// free functions and hands the tests no pointer. A test sets the dialog script first, lets the
// editor run, then reads back the recorded requests and the newest window's fields. Painting
// happens only inside processEvents, so a test decides when a round takes place.
FakeWindow* FakeWindow::current = nullptr;
int FakeWindow::created = 0;

FakeWindow::FakeWindow(void* parent, int width, int height, WindowClient& client)
    : parent(parent), width(width), height(height), client(client) {
  current = this;
  ++created;
}

FakeWindow::~FakeWindow() {
  // A newer window may already have taken over current; destroying the older one must not clear
  // that pointer.
  if (current == this) current = nullptr;
}

void FakeWindow::processEvents() {
  // Without a canvas the round leaves exposed and paintedAt alone, so the first paint is still due
  // once back is set.
  if (back == nullptr || (exposed && invalidations == paintedAt)) return;
  exposed = true;
  // Noted before painting, so an invalidate made while the client paints leads to another paint in
  // the next round.
  paintedAt = invalidations;
  client.paint(*back);
}

void FakeWindow::showEditField(int x, int y, int w, int h, const char* text) {
  fieldShown = true;
  fieldX = x;
  fieldY = y;
  fieldWidth = w;
  fieldHeight = h;
  fieldShownWith = text;
  typed = text;
}

// As the real field: at most capacity - 1 characters and a terminator.
void FakeWindow::editFieldText(char* text, int capacity) const {
  if (capacity <= 0) return;
  // One byte is held back for the terminator: capacity 24 copies at most 23 characters, capacity 1
  // gives an empty string.
  const size_t length = std::min(typed.size(), size_t(capacity - 1));
  std::memcpy(text, typed.data(), length);
  text[length] = 0;
}

std::unique_ptr<EditorWindow> createEditorWindow(void* parent, int width, int height,
                                                 WindowClient& client) {
  return std::make_unique<FakeWindow>(parent, width, height, client);
}

std::vector<DialogRequest> FakeDialogs::requests;
FileDialog::State FakeDialogs::answer = FileDialog::Cancelled;
std::string FakeDialogs::path;
int FakeDialogs::runningPolls = 0;
bool FakeDialogs::available = true;

void FakeDialogs::reset() {
  requests.clear();
  answer = FileDialog::Cancelled;
  path.clear();
  runningPolls = 0;
  available = true;
}

namespace {

class ScriptedDialog : public FileDialog {
 public:
  // Copies the script at the start, so changing FakeDialogs afterwards affects later dialogs but
  // not this one.
  ScriptedDialog()
      : polls_(FakeDialogs::runningPolls), answer_(FakeDialogs::answer), path_(FakeDialogs::path) {}
  State poll() override {
    // With runningPolls at 2, two polls say Running and the third, like those after it, gives the
    // answer.
    if (polls_ > 0) {
      --polls_;
      return Running;
    }
    return answer_;
  }
  const char* path() const override { return path_.c_str(); }

 private:
  int polls_;
  State answer_;
  std::string path_;
};

}  // namespace

std::unique_ptr<FileDialog> startFileDialog(FileDialog::Kind kind, const char* title,
                                            const char* filterName, const char* pattern,
                                            const char* defaultExtension, const char* startFolder) {
  // An unavailable dialog leaves no entry in requests.
  if (!FakeDialogs::available) return nullptr;
  FakeDialogs::requests.push_back(
      {kind, title, filterName, pattern, defaultExtension, startFolder});
  return std::make_unique<ScriptedDialog>();
}

namespace {

::testing::Environment* const kFontCacheRelease =
    ::testing::AddGlobalTestEnvironment(new FontCacheRelease);

}  // namespace
