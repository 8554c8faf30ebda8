// The editor's mouse and drop handling on the fake window: knob drags with their axis rule, fine
// factor and limits, the wave-type button, the name edit, command notifications and hit edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/input.h"
#include "tests/editor_fixture.h"

namespace {

// Drives the editor through handleMouse, fileDropped, captureLost and close, then checks the
// outcome in three places: the float parameter values, the patch record derived from them, and
// what the fake window and dialogs recorded. A press picks the control that later moves and the
// release go to, so most cases are short press, move, release sequences whose order matters. Tests
// that look at command notifications install recordCommand, which appends to a list shared by the
// file and emptied before each test.
struct Notification {
  int32_t command;
  int32_t code;
  bool operator==(const Notification&) const = default;
};
// Global because the callback is a plain function and has no fixture to write to.
std::vector<Notification> gNotifications;

void recordCommand(SynthEngine*, int32_t command, int32_t code) {
  gNotifications.push_back({command, code});
}

// A point on no control: between the first band's captions and the wave-form header.
constexpr int kNowhereX = 300;
constexpr int kNowhereY = 105;

class InputTest : public EditorTest {
 protected:
  // The list is cleared after opening, so anything reported while the editor opens does not count
  // towards a test.
  void SetUp() override {
    window = &open();
    gNotifications.clear();
  }
  // True means the editor dealt with the event itself; false leaves it to the window. The three
  // helpers share this convention.
  bool press(int x, int y) { return gui.handleMouse(MsgPress, x, y); }
  bool move(int x, int y, bool shift = false) { return gui.handleMouse(MsgMove, x, y, shift); }
  bool release(int x, int y) { return gui.handleMouse(MsgRelease, x, y); }

  FakeWindow* window = nullptr;
};

struct DragCase {
  // Ends up in the test's name, so it has to be unique among the cases and made of letters, digits
  // or underscores.
  const char* name;
  bool shift;
  int dx, dy;  // window pixels, y grows downwards
  // Expected change of the parameter value, whose range is 0 to 1: 1/200 per pixel, or 1/1000 with
  // shift.
  float change;
};

// InputTest already derives from the test base class, so only the parameter interface is mixed in;
// TestWithParam would bring in a second one.
class KnobDragTest : public InputTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(KnobDragTest, MovesTheValueByTheLargerComponent) {
  const DragCase& c = GetParam();
  value(0) = 0.5f;
  EXPECT_FALSE(press(30, 50)) << "a knob leaves the press to the window";
  EXPECT_EQ(gui.capturedControl(), &knob(0));
  EXPECT_EQ(value(0), 0.5f) << "pressing a knob changes nothing";

  EXPECT_TRUE(move(30 + c.dx, 50 + c.dy, c.shift));
  // For Up, 10 pixels at 1/200 raise 0.5 to 0.55; the patch then holds 0.55 * 100.9 = 55.495,
  // truncated to 55.
  EXPECT_NEAR(value(0), 0.5f + c.change, 1e-6f);
  // The value went on to the patch: modulation level in percent.
  EXPECT_EQ(patch().modLevel, int8_t((0.5f + c.change) * 100.9f));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnobDragTest,
    ::testing::Values(DragCase{"Up", false, 0, -10, 0.05f},
                      DragCase{"UpWithShift", true, 0, -10, 0.01f},
                      DragCase{"Right", false, 20, 0, 0.1f}, DragCase{"Down", false, 0, 10, -0.05f},
                      DragCase{"Left", false, -10, 0, -0.05f},
                      DragCase{"VerticalWinsWhenLarger", false, 3, -5, 5.0f / 200.0f},
                      DragCase{"TieUpAndRight", false, 4, -4, 4.0f / 200.0f},
                      // A tie whose parts pull opposite ways shows which one is taken: x.
                      DragCase{"TieRightAndDownGoesToX", false, 4, 4, 4.0f / 200.0f},
                      DragCase{"TieLeftAndUpGoesToX", false, -4, -4, -4.0f / 200.0f},
                      DragCase{"HorizontalWinsWhenLarger", false, -6, 5, -6.0f / 200.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, AFineDragAccumulatesBelowOneStepOfTheField) {
  value(0) = 0.5f;
  press(30, 50);
  // Each pixel is 0.001, a tenth of a modulation-level step; the steps still add up.
  for (int y = 49; y >= 40; --y)
    move(30, y, true);
  EXPECT_NEAR(value(0), 0.51f, 1e-5f);
  // 0.51 * 100.9 is 51.459, stored as 51, where 0.5 gave 50. A drag that took its start from the
  // whole-number field at each move would lose the 0.001 steps and stay at 50.
  EXPECT_EQ(patch().modLevel, int8_t(value(0) * 100.9f));
}

TEST_F(InputTest, DragsStopAtTheLimitsAndLeaveThemAtOnce) {
  value(0) = 0.5f;
  press(30, 50);
  // 150 pixels would add 0.75 and reach 1.25, so the value is held at 1.
  move(30 + 150, 50);
  EXPECT_EQ(value(0), 1.0f);
  // Moves count from the previous pointer position, not from the press: 20 pixels back take off
  // 0.1 at once. Counted from the press, 130 pixels would still be beyond the limit.
  move(30 + 130, 50);
  EXPECT_NEAR(value(0), 0.9f, 1e-6f);

  // The pointer goes to x = -170, outside the window, which a captured drag has to accept.
  move(30 - 200, 50);
  EXPECT_EQ(value(0), 0.0f);
  move(30 - 190, 50);
  EXPECT_NEAR(value(0), 0.05f, 1e-6f);
}

TEST_F(InputTest, AValueThatIsNoNumberBecomesZero) {
  // NaN survives addition and fails ordered comparisons, so a limit check made of those alone
  // could let it through. The expected result is exactly 0, not 0 plus the 10 pixels of movement.
  value(0) = std::numeric_limits<float>::quiet_NaN();
  press(30, 50);
  move(40, 50);
  EXPECT_EQ(value(0), 0.0f);
}

TEST_F(InputTest, MovesWithoutAPressChangeNothing) {
  value(0) = 0.5f;
  // With nothing captured the move still counts as handled, unlike a move while a command control
  // is held.
  EXPECT_TRUE(move(30, 40));
  press(30, 50);
  EXPECT_FALSE(release(30, 50)) << "a knob's release is left to the window";
  EXPECT_EQ(gui.capturedControl(), nullptr);
  move(30, 10);
  EXPECT_EQ(value(0), 0.5f);
}

// A drag the window never saw end (the editor closed under it) does not go on after reopening.
TEST_F(InputTest, ADragDoesNotOutliveTheWindow) {
  value(0) = 0.5f;
  press(30, 50);
  gui.close();
  open();
  EXPECT_TRUE(move(30, 10));
  EXPECT_EQ(value(0), 0.5f);
}

// The window lost the capture (the host or a dialog took the mouse): the drag ends where it is,
// and a command control whose release never came starts nothing, even when a release follows.
TEST_F(InputTest, ALostCaptureEndsTheDragWithoutARelease) {
  value(0) = 0.5f;
  press(30, 50);
  move(30, 40);
  gui.captureLost();
  EXPECT_EQ(gui.capturedControl(), nullptr);
  EXPECT_TRUE(move(30, 10));
  // The 10 pixels dragged before the loss are kept (0.5 + 0.05); the 30 after it add nothing.
  EXPECT_NEAR(value(0), 0.55f, 1e-6f);

  const ControlNode& save = extra(ExtraSave);
  const float saveValue = save.value;
  press(midX(save), midY(save));
  gui.captureLost();
  // The release is still reported as handled, but it must not open the save dialog that a normal
  // press and release would.
  EXPECT_TRUE(release(midX(save), midY(save)));
  EXPECT_TRUE(FakeDialogs::requests.empty());
  EXPECT_EQ(save.value, saveValue);
}

TEST_F(InputTest, OnlyKnobsAreDragged) {
  const ControlNode& save = extra(ExtraSave);
  press(midX(save), midY(save));
  EXPECT_FALSE(move(midX(save) + 50, midY(save)));
}

// The value is a tenth of the type number, so 0.3 stands for type 3.
struct StepCase {
  float before;
  float after;
  int type;
};

TEST_F(InputTest, TheWaveTypeButtonStepsThroughTheFiveTypes) {
  // The last step wraps from 0.5 to 0.1, and values that match no type, such as 0 and 0.77, also
  // restart at type 1.
  const StepCase steps[] = {{0.1f, 0.2f, 2}, {0.2f, 0.3f, 3}, {0.3f, 0.4f, 4}, {0.4f, 0.5f, 5},
                            {0.5f, 0.1f, 1}, {0.0f, 0.1f, 1}, {0.77f, 0.1f, 1}};
  const ControlNode& button = knob(8);
  for (const StepCase& step : steps) {
    SCOPED_TRACE(step.before);
    value(8) = step.before;
    EXPECT_TRUE(press(midX(button), midY(button)));
    // Compared exactly, so a step has to land on the same float as the literal and not one
    // rounding away from it.
    EXPECT_EQ(value(8), step.after);
    EXPECT_EQ(patch().wave.type, step.type);
    // The texts for types 1 to 5 sit at indices 3 to 7 of the table.
    EXPECT_STREQ(button.text, kWaveTypeTexts[step.type + 2]);
    EXPECT_TRUE(release(midX(button), midY(button)));
    EXPECT_EQ(value(8), step.after) << "the release re-sends the value";
  }
}

TEST_F(InputTest, TheNameEditCommitsAtMost23Characters) {
  std::strcpy(patch().patchName, "Glass Bell");
  const ControlNode& box = extra(ExtraNameBox);
  EXPECT_TRUE(press(box.x + 3, box.y + 3));
  ASSERT_TRUE(window->fieldShown);
  EXPECT_EQ(window->fieldShownWith, "Glass Bell");
  EXPECT_EQ(window->fieldX, box.x);
  EXPECT_EQ(window->fieldY, box.y);
  EXPECT_EQ(window->fieldWidth, box.width);
  EXPECT_EQ(window->fieldHeight, box.height);

  // 30 characters, of which the first 23, up to W, are expected in the patch.
  window->typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  PatchRecord before = patch();
  // Zeroed just before the commit, so the count of 1 below belongs to the commit alone.
  engine().updateCounter = 0;
  // Pressing elsewhere is what commits the edit; typing by itself leaves the patch as it was.
  EXPECT_TRUE(press(kNowhereX, kNowhereY));
  EXPECT_FALSE(window->fieldShown);
  EXPECT_EQ(gui.focusedControl(), nullptr);
  EXPECT_STREQ(patch().patchName, "ABCDEFGHIJKLMNOPQRSTUVW");
  EXPECT_EQ(engine().updateCounter, 1) << "a committed name asks for a full repaint";
  // Nothing beyond the name field is touched.
  constexpr size_t kAfterName = offsetof(PatchRecord, patchName) + kPatchNameBytes;
  EXPECT_EQ(
      std::memcmp(reinterpret_cast<const char*>(&patch()) + kAfterName,
                  reinterpret_cast<const char*>(&before) + kAfterName, kPatchBytes - kAfterName),
      0);
}

TEST_F(InputTest, AFullLengthNameIsShownWithoutReadingPastIt) {
  std::memset(patch().patchName, 'N', kPatchNameBytes);  // no terminator within the field
  // A non-zero byte outside the name: a read that ran on into it would make the shown text longer
  // than the field.
  patch().gain = 'g';
  const ControlNode& box = extra(ExtraNameBox);
  press(midX(box), midY(box));
  EXPECT_EQ(window->fieldShownWith, std::string(kPatchNameBytes, 'N'));
}

TEST_F(InputTest, ANameEditOpenAtCloseIsKeptAndNotLostOnReopen) {
  std::strcpy(patch().patchName, "Old");
  const ControlNode& box = extra(ExtraNameBox);
  press(midX(box), midY(box));
  window->typed = "Night Choir";
  // No press elsewhere came first, so close itself has to commit the open edit.
  gui.close();
  EXPECT_STREQ(patch().patchName, "Night Choir");

  // Points the member at the window open() returns now; the one taken in SetUp must not be used
  // after the close.
  window = &open();
  EXPECT_FALSE(window->fieldShown);
  press(kNowhereX, kNowhereY);  // the fresh field is empty and must not become the name
  EXPECT_STREQ(patch().patchName, "Night Choir");
}

TEST_F(InputTest, ACommandButtonReportsPressAndRelease) {
  engine().commandCallback = &recordCommand;
  const ControlNode& save = extra(ExtraSave);
  const int invalidations = window->invalidations;
  EXPECT_TRUE(press(midX(save), midY(save)));
  // Comparing the whole list also catches a surplus or repeated notification.
  EXPECT_EQ(gNotifications, (std::vector<Notification>{{CmdSave, MsgPress}}));
  EXPECT_GT(window->invalidations, invalidations);
  // The release belongs to the pressed control wherever the pointer is by then.
  EXPECT_TRUE(release(kNowhereX, kNowhereY));
  EXPECT_EQ(gNotifications,
            (std::vector<Notification>{{CmdSave, MsgPress}, {CmdSave, MsgRelease}}));
}

TEST_F(InputTest, TheGroupHeadersAreCommandsToo) {
  engine().commandCallback = &recordCommand;
  const ControlNode& header = extra(ExtraPitchHeader);
  // Reporting a command and consuming the mouse event are separate: the caption does the first but
  // not the second.
  EXPECT_FALSE(press(midX(header), midY(header))) << "a caption leaves the press to the window";
  EXPECT_FALSE(release(midX(header), midY(header)));
  EXPECT_EQ(gNotifications,
            (std::vector<Notification>{{CmdExportPatch, MsgPress}, {CmdExportPatch, MsgRelease}}));
}

TEST_F(InputTest, ThePressStartsNothingAndTheReleaseStartsTheSave) {
  // No callback is installed here; the dialog request itself shows when the save starts. It is
  // recorded as the dialog is created, so no poll is needed.
  const ControlNode& save = extra(ExtraSave);
  press(midX(save), midY(save));
  EXPECT_TRUE(FakeDialogs::requests.empty());
  release(midX(save), midY(save));
  ASSERT_EQ(FakeDialogs::requests.size(), 1u);
  EXPECT_EQ(FakeDialogs::requests[0].title, "Save Patch file");
}

struct EdgeCase {
  int dx, dy;  // from the control's top-left corner
  bool hits;
};

TEST_F(InputTest, BothEdgesOfAControlHit) {
  const ControlNode& keep = extra(ExtraKeep);
  // Both far edges count, so a control covers width + 1 by height + 1 pixels; one pixel further,
  // or one before the left edge, misses.
  const EdgeCase cases[] = {{0, 0, true},
                            {keep.width, keep.height, true},
                            {keep.width, 0, true},
                            {0, keep.height, true},
                            {keep.width + 1, keep.height / 2, false},
                            {keep.width / 2, keep.height + 1, false},
                            {-1, keep.height / 2, false}};
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
    EXPECT_EQ(hitTest(engine(), keep.x + c.dx, keep.y + c.dy) == &keep, c.hits);
    press(keep.x + c.dx, keep.y + c.dy);
    // A miss must also take away the focus that an earlier case in the loop gave to the control.
    EXPECT_EQ(gui.focusedControl() == &keep, c.hits);
    // Ends the capture, so the next case does not begin with a control still held.
    release(keep.x + c.dx, keep.y + c.dy);
  }
}

TEST_F(InputTest, APressOnNothingClearsFocusAndCapture) {
  const ControlNode& save = extra(ExtraSave);
  press(midX(save), midY(save));
  EXPECT_EQ(gui.focusedControl(), &save);
  // Save was not released, so this press has to drop a live capture as well as the focus.
  EXPECT_TRUE(press(kNowhereX, kNowhereY));
  EXPECT_EQ(gui.focusedControl(), nullptr);
  EXPECT_EQ(gui.capturedControl(), nullptr);
}

TEST_F(InputTest, ADropOnLoadRecordsThePathCutToTheFieldAndLoadsNothing) {
  const ControlNode& load = extra(ExtraLoad);
  const PatchRecord before = patch();
  // 301 characters with the slash, of which 259 are expected to be kept.
  const std::string longPath = "/" + std::string(300, 'p');
  gui.fileDropped(midX(load), midY(load), longPath.c_str());
  EXPECT_EQ(std::string(engine().droppedFile), longPath.substr(0, 259));
  EXPECT_EQ(std::memcmp(&patch(), &before, sizeof before), 0);
  EXPECT_TRUE(FakeDialogs::requests.empty());

  engine().commandCallback = &recordCommand;
  // The short path has to replace the long one completely, terminator included. The drop reports a
  // single MsgDrop, with no press or release around it.
  gui.fileDropped(midX(load), midY(load), "/tmp/a.bin");
  EXPECT_STREQ(engine().droppedFile, "/tmp/a.bin");
  EXPECT_EQ(gNotifications, (std::vector<Notification>{{CmdLoad, MsgDrop}}));
}

TEST_F(InputTest, ADropOffTheCommandsIsIgnored) {
  engine().commandCallback = &recordCommand;
  // One drop lands on a knob, which is a control but no command, and the other on bare background;
  // neither may record a path or notify.
  gui.fileDropped(midX(knob(0)), midY(knob(0)), "/tmp/a.bin");
  gui.fileDropped(kNowhereX, kNowhereY, "/tmp/b.bin");
  EXPECT_STREQ(engine().droppedFile, "");
  EXPECT_TRUE(gNotifications.empty());
}

}  // namespace
