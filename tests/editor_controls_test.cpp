// The control list and the editor's life: the layout the build produces, what reopening keeps,
// and how applyControlValue hands a value to the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/editor_fixture.h"

namespace {

std::vector<ControlNode*> listOf(const SynthEngine& engine) {
  std::vector<ControlNode*> nodes;
  for (ControlNode* node = engine.controlList; node != nullptr && nodes.size() <= 100;
       node = node->next)
    nodes.push_back(node);
  return nodes;
}

using ControlsTest = EditorTest;

TEST_F(ControlsTest, TheBuildLinksTheLayoutInOrder) {
  open();
  const std::vector<ControlNode*> nodes = listOf(engine());
  ASSERT_EQ(nodes.size(), 59u);
  EXPECT_EQ(nodes.front(), &extra(ExtraModulationHeader));
  EXPECT_EQ(nodes.back(), &extra(ExtraKeep));
  EXPECT_EQ(nodes.back()->next, nullptr);

  // Every parameter's control comes before its caption, which follows it directly and names it
  // as the host does.
  for (int p = 0; p < kParameterCount; ++p) {
    SCOPED_TRACE(p);
    const ControlNode& control = knob(p);
    const ControlNode& caption = state().paramCaptions[p];
    ASSERT_EQ(control.next, &caption);
    EXPECT_EQ(control.param, p);
    EXPECT_EQ(caption.kind, KindLabel);
    EXPECT_STREQ(caption.text, kHostStrings[HostFirstParameterName + kHostStringsPerParameter * p]);
    EXPECT_EQ(caption.param, -1);
    if (p == 8) {
      EXPECT_EQ(control.kind, KindButton);
      EXPECT_EQ(caption.x, control.x - 4);
      EXPECT_EQ(caption.y, control.y + control.height + 6);
    } else {
      EXPECT_EQ(control.kind, KindKnob);
      EXPECT_EQ(control.range, 200);
      EXPECT_EQ(caption.x, control.x);
      EXPECT_EQ(caption.y, control.y + control.height + 2);
    }
  }

  // Commands are exactly the three buttons and the two headers, numbered 100 to 104.
  std::set<int32_t> commands;
  for (const ControlNode* node : nodes) {
    EXPECT_EQ(node->fontSize, 16);
    if (node->style & 1u) commands.insert(node->param);
  }
  EXPECT_EQ(commands, (std::set<int32_t>{100, 101, 102, 103, 104}));
  EXPECT_EQ(extra(ExtraEnvelopeHeader).param, CmdImportEnvelopes);
  EXPECT_EQ(extra(ExtraPitchHeader).param, CmdExportPatch);
  EXPECT_STREQ(extra(ExtraSave).text, "Save");
}

// The hit test takes the first control holding a point; that is only the control under the
// mouse if no two controls overlap or touch.
TEST_F(ControlsTest, ControlsStayApartAndInsideTheEditor) {
  open();
  const std::vector<ControlNode*> nodes = listOf(engine());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const ControlNode& a = *nodes[i];
    EXPECT_GE(a.x, 2);
    EXPECT_GE(a.y, 2);
    EXPECT_LE(a.x + a.width, 544 - 2);
    EXPECT_LE(a.y + a.height, 316 - 2);
    for (size_t j = i + 1; j < nodes.size(); ++j) {
      const ControlNode& b = *nodes[j];
      const bool apart = a.x + a.width + 2 <= b.x || b.x + b.width + 2 <= a.x ||
                         a.y + a.height + 2 <= b.y || b.y + b.height + 2 <= a.y;
      EXPECT_TRUE(apart) << "controls " << i << " and " << j;
    }
  }
}

TEST_F(ControlsTest, TheBuildDerivesCaptionsAndLeavesThePatchAlone) {
  bare_.selectProgram(12);
  patch().pitchStart = 17;  // a user's edit that re-deriving must keep
  PatchRecord before = patch();
  open();
  EXPECT_EQ(std::memcmp(&patch(), &before, sizeof before), 0);

  const std::string expected = "Envelope ( " + std::string(patch().envName) + " )";
  EXPECT_EQ(extra(ExtraEnvelopeHeader).text, state().envelopeCaption);
  EXPECT_EQ(std::string(state().envelopeCaption), expected);
  EXPECT_STREQ(knob(8).text, kWaveTypeTexts[patch().wave.type + 2]);
  EXPECT_EQ(extra(ExtraNameBox).text, patch().patchName);
  EXPECT_EQ(extra(ExtraNameBox).textCapacity, 24);
  EXPECT_EQ(extra(ExtraWaveView).trace, &state().traceData);
  EXPECT_EQ(state().traceData.samples, state().mainTable);
  EXPECT_EQ(state().traceData.count, state().tableLength);
  EXPECT_EQ(state().traceData.high, 1.0f);
  EXPECT_EQ(state().traceData.low, -1.0f);
  char text[kScratchTextBytes];
  for (int p = 0; p < kParameterCount; ++p)
    EXPECT_EQ(value(p), engine().getParameter(p, text)) << p;
  EXPECT_EQ(engine().editorLineColour, 0x555555u);
  EXPECT_EQ(engine().editorBackColour, 0x888888u);
  EXPECT_FALSE(owner.inChange);
}

TEST_F(ControlsTest, ReopeningKeepsTheControlsAndAsksForTwoFullPaints) {
  FakeWindow& first = open();
  EXPECT_EQ(engine().editorWindow, first.handle());
  EXPECT_EQ(first.width, 544);
  EXPECT_EQ(first.height, 316);
  EXPECT_EQ(engine().updateCounter, 2);
  const std::string className = gui.windowClassName();
  EXPECT_EQ(className.rfind("VST_qor006(Kestrune)_", 0), 0u) << className;
  ControlNode* head = engine().controlList;
  knob(3).faceColour = 0x123456;  // a build would overwrite it

  gui.close();
  EXPECT_EQ(engine().editorWindow, nullptr);
  EXPECT_EQ(FakeWindow::current, nullptr);
  engine().updateCounter = 0;

  FakeWindow& second = open();
  EXPECT_EQ(engine().editorWindow, second.handle());
  EXPECT_EQ(engine().controlList, head);
  EXPECT_EQ(listOf(engine()).size(), 59u);
  EXPECT_EQ(knob(3).faceColour, 0x123456u);
  EXPECT_EQ(gui.windowClassName(), className);
  EXPECT_EQ(engine().updateCounter, 2);
}

TEST_F(ControlsTest, TwoEditorsOpenAtOnce) {
  TestEngine otherEngine;
  float otherValues[kParameterCount] = {};
  otherEngine.engine.paramValues = otherValues;
  FakeOwner otherOwner;
  const int before = qorGui::openEditors();
  {
    qorGui other(otherOwner, otherEngine.engine);
    int parent = 0;
    open();
    FakeWindow* mine = FakeWindow::current;
    other.open(&parent);
    EXPECT_EQ(qorGui::openEditors(), before + 2);
    EXPECT_NE(otherEngine.engine.editorWindow, engine().editorWindow);
    EXPECT_STREQ(other.windowClassName(), gui.windowClassName());
    EXPECT_NE(otherEngine.engine.controlList, engine().controlList);
    // Each engine's command handler finds its own editor.
    EXPECT_EQ(engine().editorContext, &gui);
    EXPECT_EQ(otherEngine.engine.editorContext, &other);

    gui.close();
    EXPECT_EQ(qorGui::openEditors(), before + 1);
    EXPECT_NE(otherEngine.engine.editorWindow, nullptr);
    (void)mine;
  }
  // Destroying an open editor closes its window.
  EXPECT_EQ(qorGui::openEditors(), before);
  otherEngine.engine.paramValues = nullptr;
}

TEST_F(ControlsTest, TheHostsRepaintRequestReachesOnlyAnOpenWindow) {
  gui.repaint();  // closed: nothing to ask
  FakeWindow& window = open();
  const int before = window.invalidations;
  gui.repaint();
  EXPECT_EQ(window.invalidations, before + 1);
}

struct ApplyCase {
  const char* name;
  float v;
  bool ready;
  bool changesValue;  // paramValues takes v
};

class ApplyControlValueTest : public EditorTest, public ::testing::WithParamInterface<ApplyCase> {};

// Knob 5 (the low-pass cutoff) with a cached value the patch does not hold yet, as in a drag.
TEST_P(ApplyControlValueTest, SendsTheCachedOrNewValue) {
  const ApplyCase& c = GetParam();
  FakeWindow& window = open();
  value(5) = 0.75f;
  for (ControlNode* node = engine().controlList; node; node = node->next)
    node->redraw = false;
  const PatchRecord before = patch();
  const int invalidations = window.invalidations;
  const int changes = owner.changes;
  owner.isReady = c.ready;

  applyControlValue(gui, knob(5), c.v);

  if (!c.ready) {
    EXPECT_EQ(value(5), 0.75f);
    EXPECT_EQ(std::memcmp(&patch(), &before, sizeof before), 0);
    EXPECT_FALSE(knob(5).redraw);
    EXPECT_EQ(window.invalidations, invalidations);
    EXPECT_EQ(owner.changes, changes);
    return;
  }
  const float sent = c.changesValue ? c.v : 0.75f;
  EXPECT_EQ(value(5), sent);
  TestEngine reference;
  reference.engine.setParameter(5, sent);
  EXPECT_EQ(patch().lpfCutoff, reference.patch().lpfCutoff);
  EXPECT_NE(patch().lpfCutoff, before.lpfCutoff);
  EXPECT_TRUE(knob(5).redraw);
  EXPECT_FALSE(knob(4).redraw);
  EXPECT_EQ(window.invalidations, invalidations + 1);
  EXPECT_EQ(owner.changes, changes + 1);
  EXPECT_EQ(owner.memoDrops, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyControlValueTest,
                         ::testing::Values(ApplyCase{"ResendsOnTwo", 2.0f, true, false},
                                           ApplyCase{"ResendsBelowZero", -0.5f, true, false},
                                           ApplyCase{"TakesAValueInRange", 0.25f, true, true},
                                           ApplyCase{"TakesOne", 1.0f, true, true},
                                           ApplyCase{"NothingBeforeReady", 0.25f, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlsTest, ACommandButtonOnlyAsksForARepaint) {
  FakeWindow& window = open();
  const PatchRecord before = patch();
  std::vector<float> values(values_, values_ + kParameterCount);
  const int invalidations = window.invalidations;
  const int changes = owner.changes;
  applyControlValue(gui, extra(ExtraSave), 0.5f);
  EXPECT_EQ(std::memcmp(&patch(), &before, sizeof before), 0);
  EXPECT_EQ(std::vector<float>(values_, values_ + kParameterCount), values);
  EXPECT_EQ(owner.changes, changes);
  EXPECT_EQ(window.invalidations, invalidations + 1);
}

TEST_F(ControlsTest, AValueSentWhileClosedStillReachesTheEngine) {
  open();
  gui.close();
  applyControlValue(gui, knob(23), 0.0f);
  EXPECT_EQ(patch().gain, 0);
}

}  // namespace
