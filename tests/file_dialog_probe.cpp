// Opens the Load dialog COUNT times in one fresh process, each to its end, and writes one line
// per dialog: "none" (no dialog started), "cancelled" or "chosen PATH". What the dialogs tell
// once per process can so be seen whatever a test program told before.
//   file_dialog_probe COUNT
#include <sched.h>

#include <cstdio>
#include <cstdlib>

#include "platform/editor_window.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1;
  // The dialogs answer from other processes; the bound only ends a probe whose dialog never does.
  constexpr long kPolls = 10000000;
  for (int i = 0; i < count; ++i) {
    auto dialog = startFileDialog(FileDialog::Open, "Load Patch file", "Patch file(*.bin)", "*.bin",
                                  "bin", "/");
    if (dialog == nullptr) {
      std::printf("none\n");
      continue;
    }
    FileDialog::State state = dialog->poll();
    for (long poll = 0; poll < kPolls && state == FileDialog::Running; ++poll) {
      sched_yield();
      state = dialog->poll();
    }
    if (state == FileDialog::Chosen) {
      std::printf("chosen %s\n", dialog->path());
    } else {
      std::printf(state == FileDialog::Cancelled ? "cancelled\n" : "running\n");
    }
  }
  return 0;
}
