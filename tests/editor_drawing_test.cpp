// The editor's pictures on the headless canvas, read back pixel by pixel at points no text can
// reach: knob tracks, value arcs and pointers, bevels, knob bodies, the wave trace, the focused
// name box, colour arithmetic, and which paints redraw what.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "editor/drawing.h"
#include "platform/headless/image_canvas.h"
#include "tests/editor_fixture.h"

namespace {

constexpr Colour kBackground = 0x888888;
constexpr Colour kLine = 0x555555;
constexpr Colour kGrey = 0x555555;
constexpr float kPi = 3.14159265f;
constexpr int32_t kWaveTypeParameter = 8;

std::string hex(Colour c) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", c);
  return text;
}

// How many pixels two pictures of the editor differ in, and where the first of them lies.
struct Difference {
  int pixels = 0;
  int x = -1;
  int y = -1;
};

Difference differenceOf(const ImageCanvas& a, const ImageCanvas& b) {
  Difference difference;
  for (int y = 0; y < 316; ++y) {
    for (int x = 0; x < 544; ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      if (difference.pixels++ == 0) difference.x = x, difference.y = y;
    }
  }
  return difference;
}

class DrawingTest : public EditorTest {
 protected:
  DrawingTest() : canvas(544, 316) {
    canvas.clear(kBackground);
    engine().editorLineColour = kLine;
    engine().editorBackColour = kBackground;
  }
  // A failed test leaves its picture behind for a look.
  ~DrawingTest() override {
    if (!HasFailure()) return;
    const std::string name = ::testing::TempDir() +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".png";
    if (canvas.writePng(name.c_str())) std::cerr << "picture: " << name << "\n";
  }

  // A knob where knob 0 sits, showing parameter 0 at v (a value its field holds exactly), without
  // text.
  ControlNode knobAt(float v) {
    engine().setParameter(0, v);
    value(0) = v;
    ControlNode node{};
    node.kind = KindKnob;
    node.x = 4;
    node.y = 24;
    node.width = 56;
    node.height = 56;
    node.faceColour = 0x5555FF;
    node.inkColour = 0x080855;
    node.param = 0;
    node.range = 200;
    return node;
  }

  // The pixel at a distance from a knob's centre (32, 52), at an angle counted counter-clockwise
  // from the right-hand horizontal.
  Colour knobPixel(float degrees, float distance) {
    const float a = degrees * kPi / 180.0f;
    return canvas.pixel(int(std::floor(32.0f + distance * std::cos(a))),
                        int(std::floor(52.0f - distance * std::sin(a))));
  }

  ImageCanvas canvas;
};

// Track and value arc sit on a ring from radius about 20.5 to 26.5 around the knob's centre, the
// part outside the body (radius 21.5) showing. The pointer covers the ring at its own angle, so
// the points stay clear of it.
struct ArcCase {
  float v;
  float degrees;
  Colour expected;
};

TEST_F(DrawingTest, TrackAndValueArc) {
  const Colour ink = 0x080855;
  const ArcCase cases[] = {
      // v = 0: only the grey track, open at the bottom.
      {0.0f, -30.0f, kGrey},
      {0.0f, 0.0f, kGrey},
      {0.0f, 90.0f, kGrey},
      {0.0f, 213.0f, kGrey},
      {0.0f, 270.0f, kBackground},
      {0.0f, -60.0f, kBackground},
      {0.0f, 240.0f, kBackground},
      // v = 0.5: the value runs from the top back to 225 degrees.
      {0.5f, 135.0f, ink},
      {0.5f, 180.0f, ink},
      {0.5f, 219.0f, ink},
      {0.5f, 45.0f, kGrey},
      {0.5f, -30.0f, kGrey},
      {0.5f, 270.0f, kBackground},
      {0.5f, -50.0f, kBackground},
      // v = 1: the whole sweep (its start, under the pointer, is checked by geometry below).
      {1.0f, -30.0f, ink},
      {1.0f, 0.0f, ink},
      {1.0f, 45.0f, ink},
      {1.0f, 180.0f, ink},
      {1.0f, 219.0f, ink},
      {1.0f, 270.0f, kBackground},
      {1.0f, 240.0f, kBackground},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "v " << c.v << " at " << c.degrees << " degrees");
    canvas.clear(kBackground);
    drawControl(canvas, engine(), knobAt(c.v), nullptr);
    EXPECT_EQ(hex(knobPixel(c.degrees, 24.0f)), hex(c.expected));
  }
}

// The calls a drawing makes, for geometry that must be exact to the pixel whatever the
// rasteriser does with it.
class RecordingCanvas : public Canvas {
 public:
  void selectPen(Colour colour, int width) override { log("pen", {int(colour), width}); }
  void selectBrush(Colour colour) override { log("brush", {int(colour)}); }
  void selectFont(int height, uint32_t style) override { log("font", {height, int(style)}); }
  void setTextColour(Colour colour) override { log("ink", {int(colour)}); }
  void rectangle(int l, int t, int r, int b) override { log("rectangle", {l, t, r, b}); }
  void ellipse(int l, int t, int r, int b) override { log("ellipse", {l, t, r, b}); }
  void moveTo(int x, int y) override { log("moveTo", {x, y}); }
  void lineTo(int x, int y) override { log("lineTo", {x, y}); }
  void arc(int l, int t, int r, int b, int x0, int y0, int x1, int y1) override {
    log("arc", {l, t, r, b, x0, y0, x1, y1});
  }
  TextExtent textExtent(const char* text) override {
    log("extent", {});
    return {int(std::strlen(text)) * 8, 16};
  }
  void textOut(int x, int y, const char* text) override {
    log(std::string("text ") + text, {x, y});
  }
  void textOutClipped(int x, int y, const char* text, int l, int t, int r, int b) override {
    log(std::string("text ") + text, {x, y, l, t, r, b});
  }

  // The calls whose names start with one of the prefixes.
  std::vector<std::string> only(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> picked;
    for (const std::string& call : calls)
      for (const char* prefix : prefixes)
        if (call.rfind(prefix, 0) == 0) picked.push_back(call);
    return picked;
  }

  std::vector<std::string> calls;

 private:
  void log(const std::string& name, std::initializer_list<int> values) {
    std::string call = name;
    for (int v : values)
      call += " " + std::to_string(v);
    calls.push_back(call);
  }
};

// A 56-pixel knob at (4, 24): centre (32, 52), pens 6 wide, the arcs' box inset by 4, the body's
// box by 6, the pointer from radius 25 in to radius 19.
TEST_F(DrawingTest, KnobGeometry) {
  struct GeometryCase {
    float v;
    std::vector<std::string> shapes;
  };
  const std::vector<std::string> body = {"ellipse 10 30 54 74", "arc 11 31 53 73 63 20 -10 63",
                                         "arc 11 31 53 73 0 83 74 40"};
  auto with = [&](std::vector<std::string> arcs, std::vector<std::string> pointer) {
    arcs.insert(arcs.end(), body.begin(), body.end());
    arcs.insert(arcs.end(), pointer.begin(), pointer.end());
    return arcs;
  };
  const GeometryCase cases[] = {
      {0.0f, with({"arc 8 28 56 76 71 84 -7 91"}, {"moveTo 14 69", "lineTo 18 65"})},
      {0.5f, with({"arc 8 28 56 76 71 84 -7 91", "arc 8 28 56 76 32 -4 -7 91"},
                  {"moveTo 32 27", "lineTo 32 33"})},
      {1.0f, with({"arc 8 28 56 76 71 84 -7 91", "arc 8 28 56 76 71 91 -7 91"},
                  {"moveTo 49 69", "lineTo 45 65"})},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.v);
    RecordingCanvas dc;
    drawControl(dc, engine(), knobAt(c.v), nullptr);
    EXPECT_EQ(dc.only({"arc", "ellipse", "moveTo", "lineTo"}), c.shapes);
    EXPECT_EQ(dc.only({"pen"}).front(), "pen " + std::to_string(0x555555) + " 6");
  }
}

// Text is centred with both halves truncated: (56 - 24) / 2 across, (20 - 16) / 2 down; it shows
// only within the control.
TEST_F(DrawingTest, TextIsCentredInTheControl) {
  RecordingCanvas dc;
  ControlNode label{};
  label.kind = KindLabel;
  label.fontSize = 16;
  label.x = 124;
  label.y = 82;
  label.width = 57;
  label.height = 21;
  label.text = "Abc";
  label.inkColour = 0x333333;
  drawControl(dc, engine(), label, nullptr);
  EXPECT_EQ(dc.only({"font", "ink", "text"}),
            (std::vector<std::string>{"font 16 0", "ink " + std::to_string(0x333333),
                                      "text Abc 140 84 124 82 181 103"}));
}

TEST_F(DrawingTest, ThePointerShowsTheValue) {
  const Colour pointer = 0x6E6EFF;  // the face 0x5555FF lifted by 1.3
  const float cases[][2] = {{0.0f, 225.0f}, {0.5f, 90.0f}, {1.0f, -45.0f}, {0.25f, 157.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "v " << c[0]);
    canvas.clear(kBackground);
    drawControl(canvas, engine(), knobAt(c[0]), nullptr);
    EXPECT_EQ(hex(knobPixel(c[1], 18.0f)), hex(pointer));
    EXPECT_EQ(hex(knobPixel(c[1], 21.0f)), hex(pointer));
    // Elsewhere at that radius there is only the body.
    EXPECT_EQ(hex(knobPixel(c[1] + 90.0f, 17.0f)), hex(0x5555FF));
    EXPECT_EQ(hex(knobPixel(c[1] - 90.0f, 17.0f)), hex(0x5555FF));
    EXPECT_EQ(hex(knobPixel(c[1] + 180.0f, 17.0f)), hex(0x5555FF));
  }
  // Straight up at 0.5: a vertical tick on the centre column.
  canvas.clear(kBackground);
  drawControl(canvas, engine(), knobAt(0.5f), nullptr);
  for (int y = 29; y <= 34; ++y)
    EXPECT_EQ(hex(canvas.pixel(32, y)), hex(pointer)) << y;
}

// A 56-pixel knob: pens 6 wide, a body of diameter 44 inset by 6 with its outline, highlight and
// shadow, and the arcs' box inset by 4.
TEST_F(DrawingTest, TheKnobBodyIsInsetByThePenWidth) {
  drawControl(canvas, engine(), knobAt(0.5f), nullptr);
  struct Point {
    int x;
    Colour expected;
  };
  const Point row[] = {
      {5, kBackground},  // outside the ring
      {6, 0x080855},     // the value arc at 180 degrees, from the arc box at L + 4 out by 3
      {9, 0x080855},     {10, kLine},  // body outline, left edge at L + 6
      {11, 0x6E6EFF},                  // highlight on the upper-left rim, reaching 180 degrees
      {13, 0x5555FF},                  // body
      {51, 0x5555FF},                  // body
      {52, 0x4444CC},                  // shadow on the lower-right rim, reaching 0 degrees
      {53, kLine},                     // body outline, right edge at L + W - 6 - 1
      {57, kGrey},                     // the track at 0 degrees
      {58, kBackground},
  };
  for (const Point& p : row)
    EXPECT_EQ(hex(canvas.pixel(p.x, 52)), hex(p.expected)) << "x " << p.x;
}

TEST_F(DrawingTest, ColoursScaleChannelByChannelInSinglePrecision) {
  struct ScaleCase {
    Colour colour;
    float factor;
    Colour expected;
  };
  const ScaleCase cases[] = {
      {0x5555FF, 1.1f, 0x5D5DFF},  // 93.5 truncates; 280.5 is limited
      {0x5555FF, 1.3f, 0x6E6EFF}, {0x5555FF, 0.8f, 0x4444CC},
      {0xAAAA55, 1.3f, 0xDCDC6E},  // 170 x 1.3f is just below 221 in single precision
      {0x000000, 1.3f, 0x000000}, {0xFFFFFF, 0.8f, 0xCCCCCC},
  };
  for (const ScaleCase& c : cases)
    EXPECT_EQ(hex(scaleColour(c.colour, c.factor)), hex(c.expected)) << hex(c.colour);
}

TEST_F(DrawingTest, BevelledButton) {
  ControlNode button{};
  button.kind = KindButton;
  button.x = 484;
  button.y = 2;
  button.width = 56;
  button.height = 20;
  button.faceColour = 0x5555FF;
  button.text = "Save";
  button.param = CmdSave;
  drawControl(canvas, engine(), button, nullptr);

  struct Point {
    int x, y;
    Colour expected;
  };
  const Colour face = 0x5D5DFF, highlight = 0x6E6EFF, shadow = 0x4444CC;
  const Point points[] = {
      {484, 10, kLine},    {539, 10, kLine},       {500, 21, kLine},       {484, 2, kLine},
      {538, 2, kLine},     {540, 10, kBackground}, {500, 22, kBackground}, {485, 10, highlight},
      {500, 2, highlight}, {485, 19, highlight},   {538, 10, shadow},      {500, 20, shadow},
      {485, 20, shadow},   {538, 3, shadow},       {486, 10, face},        {537, 19, face},
      {500, 10, face},
  };
  for (const Point& p : points)
    EXPECT_EQ(hex(canvas.pixel(p.x, p.y)), hex(p.expected)) << p.x << ", " << p.y;
}

// fontSize 0 means no text, however much text the control has.
TEST_F(DrawingTest, FontSizeZeroDrawsNoText) {
  ControlNode button{};
  button.kind = KindButton;
  button.x = 484;
  button.y = 2;
  button.width = 56;
  button.height = 20;
  button.faceColour = 0x5555FF;
  button.inkColour = 0x080855;
  button.text = "Save";
  ControlNode knob = knobAt(0.5f);

  auto colours = [&](int left, int top, int right, int bottom) {
    std::set<Colour> seen;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        seen.insert(canvas.pixel(x, y));
    return seen;
  };
  for (int size : {0, 16}) {
    SCOPED_TRACE(size);
    canvas.clear(kBackground);
    button.fontSize = int8_t(size);
    knob.fontSize = int8_t(size);
    drawControl(canvas, engine(), button, nullptr);
    drawControl(canvas, engine(), knob, nullptr);
    const std::set<Colour> face = colours(488, 5, 536, 18);
    const std::set<Colour> body = colours(20, 44, 45, 60);  // below the pointer
    if (size == 0) {
      EXPECT_EQ(face, std::set<Colour>{0x5D5DFF});
      EXPECT_EQ(body, std::set<Colour>{0x5555FF});
    } else {
      EXPECT_GT(face.size(), 1u);
      EXPECT_GT(body.size(), 1u);
    }
  }
}

TEST_F(DrawingTest, TheWaveViewTracesItsSamplesBetweenLowAndHigh) {
  const float samples[] = {1.0f, 1.0f, -1.0f, -1.0f};
  TraceData trace{-1.0f, 1.0f, samples, 4};
  ControlNode view{};
  view.kind = KindWaveView;
  view.x = 424;
  view.y = 236;
  view.width = 116;
  view.height = 78;
  view.faceColour = 0xAAAA55;
  view.inkColour = 0xFFFFAA;
  view.trace = &trace;
  drawControl(canvas, engine(), view, nullptr);

  // One step is 116 / 4 = 29 pixels: the points are (424, 236), (453, 236), (482, 314) and
  // (511, 314); a sample equal to high lies on the top edge, one equal to low on the bottom.
  EXPECT_EQ(hex(canvas.pixel(424, 236)), hex(0xFFFFAA));
  EXPECT_EQ(hex(canvas.pixel(440, 236)), hex(0xFFFFAA));
  EXPECT_EQ(hex(canvas.pixel(452, 236)), hex(0xFFFFAA));
  EXPECT_EQ(hex(canvas.pixel(440, 237)), hex(0xAAAA55));
  EXPECT_EQ(hex(canvas.pixel(495, 314)), hex(0xFFFFAA));
  // The trace ends a step short of the right edge.
  EXPECT_EQ(hex(canvas.pixel(520, 236)), hex(kLine));
  EXPECT_EQ(hex(canvas.pixel(515, 314)), hex(kBackground));
  EXPECT_EQ(hex(canvas.pixel(539, 300)), hex(kLine));

  // Without samples only the frame shows.
  canvas.clear(kBackground);
  trace.samples = nullptr;
  drawControl(canvas, engine(), view, nullptr);
  EXPECT_EQ(hex(canvas.pixel(440, 236)), hex(kLine));
  for (int y = 237; y < 313; y += 4)
    for (int x = 425; x < 539; x += 4)
      ASSERT_EQ(hex(canvas.pixel(x, y)), hex(0xAAAA55)) << x << ", " << y;
}

TEST_F(DrawingTest, TheFocusedNameBox) {
  open();
  std::strcpy(patch().patchName, "A");
  const ControlNode& box = extra(ExtraNameBox);
  drawControl(canvas, engine(), box, &box);
  EXPECT_EQ(hex(canvas.pixel(364, 224)), hex(0xFF9999));
  EXPECT_EQ(hex(canvas.pixel(539, 224)), hex(0xFF9999));
  EXPECT_EQ(hex(canvas.pixel(366, 216)), hex(0xCCCCCC));

  drawControl(canvas, engine(), box, nullptr);
  EXPECT_EQ(hex(canvas.pixel(364, 224)), hex(kLine));
  EXPECT_EQ(hex(canvas.pixel(366, 216)), hex(0xEEEEEE));
}

// A name filling its whole field, with no terminator before the next field, shows as 24
// characters and nothing of what follows.
TEST_F(DrawingTest, TheNameBoxShowsNoMoreThanTheNameField) {
  open();
  std::memset(patch().patchName, 'W', kPatchNameBytes);
  patch().gain = 'W';
  patch().window = 'W';
  const ControlNode& box = extra(ExtraNameBox);
  drawControl(canvas, engine(), box, nullptr);
  ImageCanvas reference(544, 316);
  reference.clear(kBackground);
  ControlNode bounded = box;
  char name[kPatchNameBytes + 1] = {};
  std::memset(name, 'W', kPatchNameBytes);
  bounded.text = name;
  drawControl(reference, engine(), bounded, nullptr);
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x)
      ASSERT_EQ(canvas.pixel(x, y), reference.pixel(x, y)) << x << ", " << y;
}

TEST_F(DrawingTest, TwoFullPaintsAfterOpenThenOnlyMarkedControls) {
  open();
  const Colour black = 0;
  // Full: the border, the background between controls, and paramValues read back.
  canvas.clear(black);
  value(5) = 0.123f;
  gui.paint(canvas);
  char text[kScratchTextBytes];
  EXPECT_EQ(value(5), engine().getParameter(5, text));
  EXPECT_EQ(hex(canvas.pixel(0, 0)), hex(kLine));
  EXPECT_EQ(hex(canvas.pixel(543, 315)), hex(kLine));
  EXPECT_EQ(hex(canvas.pixel(300, 105)), hex(kBackground));
  EXPECT_EQ(engine().updateCounter, 1);

  canvas.clear(black);
  gui.paint(canvas);
  EXPECT_EQ(hex(canvas.pixel(300, 105)), hex(kBackground));
  EXPECT_EQ(engine().updateCounter, 0);

  // Partial: the build's marks are still set, so every control is drawn, but nothing between.
  canvas.clear(black);
  value(5) = 0.5f;
  gui.paint(canvas);
  EXPECT_EQ(hex(canvas.pixel(0, 0)), hex(black));
  EXPECT_EQ(hex(canvas.pixel(300, 105)), hex(black));
  EXPECT_EQ(hex(canvas.pixel(32, 66)), hex(knob(0).faceColour));  // the body, below the text
  EXPECT_EQ(value(5), 0.5f) << "a partial paint keeps the cached values";
  for (const ControlNode* node = engine().controlList; node; node = node->next)
    EXPECT_FALSE(node->redraw);

  // Only the marked knob, its area wiped to the background first.
  canvas.clear(black);
  knob(5).redraw = true;
  gui.paint(canvas);
  EXPECT_EQ(hex(canvas.pixel(304, 24)), hex(kBackground));
  EXPECT_EQ(hex(canvas.pixel(304 + 28, 24 + 42)), hex(knob(5).faceColour));
  EXPECT_EQ(hex(canvas.pixel(32, 66)), hex(black));
  EXPECT_FALSE(knob(5).redraw);

  // A paint before the editor's owner is ready draws nothing and counts nothing down.
  canvas.clear(black);
  engine().updateCounter = 1;
  owner.isReady = false;
  gui.paint(canvas);
  EXPECT_EQ(hex(canvas.pixel(0, 0)), hex(black));
  EXPECT_EQ(engine().updateCounter, 1);
}

TEST_F(DrawingTest, TheWindowPaintsWhenAsked) {
  FakeWindow& window = open();
  window.back = &canvas;
  canvas.clear(0);
  gui.idle();  // the window's first exposure
  EXPECT_EQ(hex(canvas.pixel(0, 0)), hex(kLine));
  EXPECT_EQ(engine().updateCounter, 1);
  // A knob turned by the mouse asks for the paint that shows it.
  gui.handleMouse(MsgPress, 30, 50);
  gui.handleMouse(MsgMove, 30, 40);
  EXPECT_GT(window.invalidations, window.paintedAt);
  gui.idle();
  EXPECT_EQ(window.invalidations, window.paintedAt);
  EXPECT_EQ(engine().updateCounter, 0);
}

// An empty slot shows what it holds whatever was selected before it: the wave-type caption, the
// envelope name, the shape knobs and the wave of the all-zero record, as a rebuild of that
// record from nothing draws them.
TEST_F(DrawingTest, AnEmptySlotShowsWhatItHoldsWhateverCameBefore) {
  open();
  ImageCanvas reference(544, 316);
  patch() = PatchRecord{};
  engine().setProgram(-1);
  engine().updateCounter = 1;
  gui.paint(reference);
  for (const int before : {2, 85}) {  // a Rect2 sound, which uses all seven shape knobs; a Sin one
    SCOPED_TRACE(before);
    bare_.selectProgram(before);
    bare_.selectProgram(93);
    engine().updateCounter = 1;
    gui.paint(canvas);
    const Difference difference = differenceOf(canvas, reference);
    ASSERT_EQ(difference.pixels, 0) << "first at " << difference.x << ", " << difference.y;
  }
}

// The back canvas keeps what the last paint drew, so a partial repaint must draw every control a
// change altered exactly as a full repaint of the same state would: after a change of each
// parameter from the editor, from each wave type (which colours the shape knobs).
TEST_F(DrawingTest, APartialRepaintDrawsWhatAFullOneWould) {
  FakeWindow& window = open();
  window.back = &canvas;
  gui.idle();  // the two full paints after open
  gui.idle();
  ImageCanvas full(544, 316);
  const int kWaveTypes[] = {WaveSin, WaveRect, WaveSinN, WaveRect2, WaveSinX, WaveNone};
  const float kValues[] = {0.0f, 0.37f, 1.0f};
  for (const int type : kWaveTypes) {
    for (int32_t param = 0; param < kParameterCount; ++param) {
      for (const float v : kValues) {
        SCOPED_TRACE(::testing::Message()
                     << "wave type " << type << ", parameter " << param << " at " << v);
        applyControlValue(gui, knob(kWaveTypeParameter), (float(type) + 0.5f) / 10.0f);
        gui.idle();
        applyControlValue(gui, knob(param), v);
        gui.idle();
        engine().updateCounter = 1;
        gui.paint(full);
        const Difference difference = differenceOf(canvas, full);
        if (difference.pixels != 0) full.writePng((::testing::TempDir() + "full.png").c_str());
        ASSERT_EQ(difference.pixels, 0) << "first at " << difference.x << ", " << difference.y;
      }
    }
  }
}

}  // namespace
