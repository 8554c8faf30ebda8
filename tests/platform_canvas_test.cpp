// The canvas's pixel rules, read back from the headless image: which pixels each primitive
// covers, in which colour, and that text stays inside the box its extent promises.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/image_canvas.h"
#include "tests/font_cache_release.h"

namespace {

::testing::Environment* const kFontCacheRelease =
    ::testing::AddGlobalTestEnvironment(new FontCacheRelease);

constexpr int kSize = 64;
constexpr Colour kPaper = 0xFFFFFF;
// Three different channels, so that a red-blue swap shows.
constexpr Colour kPen = 0x2040C0;
constexpr Colour kBrush = 0x10E080;
constexpr double kPi = 3.14159265358979323846;

class CanvasTest : public ::testing::Test {
 protected:
  CanvasTest() : canvas(kSize, kSize) { canvas.clear(kPaper); }

  // The smallest box holding every pixel of colour, right and bottom exclusive; all zero when
  // there is none.
  struct Box {
    int left, top, right, bottom;
    bool operator==(const Box&) const = default;
  };
  Box boxOf(Colour colour) const {
    Box box{kSize, kSize, 0, 0};
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        if (canvas.pixel(x, y) != colour) continue;
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
               std::max(box.bottom, y + 1)};
      }
    }
    return box.right == 0 ? Box{0, 0, 0, 0} : box;
  }
  int count(Colour colour) const {
    int n = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x)
        n += canvas.pixel(x, y) == colour;
    }
    return n;
  }

  ImageCanvas canvas;
};

TEST_F(CanvasTest, RectangleWithAOnePixelPenCoversLeftTopToRightBottomExclusive) {
  struct Case {
    int left, top, right, bottom;
    Box pen, brush;
  };
  const Case cases[] = {
      {10, 12, 30, 20, {10, 12, 30, 20}, {11, 13, 29, 19}},
      {30, 20, 10, 12, {10, 12, 30, 20}, {11, 13, 29, 19}},  // corners given the other way
      {5, 5, 6, 9, {5, 5, 6, 9}, {0, 0, 0, 0}},              // one pixel wide: all pen
      {5, 5, 7, 7, {5, 5, 7, 7}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
    canvas.clear(kPaper);
    canvas.selectPen(kPen, 1);
    canvas.selectBrush(kBrush);
    canvas.rectangle(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(boxOf(kPen), c.pen);
    EXPECT_EQ(boxOf(kBrush), c.brush);
    const Box& b = c.brush;
    EXPECT_EQ(count(kBrush), (b.right - b.left) * (b.bottom - b.top));
  }
}

TEST_F(CanvasTest, WidePensAreCentredOnTheRectangleEdge) {
  struct Case {
    int width;
    int outerLeft, innerLeft;    // first pen column and first brush column
    int innerRight, outerRight;  // first pen column past the brush and first one past the pen
  };
  // Odd pens spread evenly around the edge pixel; an even pen takes its extra pixel outwards on
  // the left and inwards on the right.
  const Case cases[] = {{1, 20, 21, 43, 44}, {3, 19, 22, 42, 45}, {6, 17, 23, 40, 46}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    canvas.clear(kPaper);
    canvas.selectPen(kPen, c.width);
    canvas.selectBrush(kBrush);
    canvas.rectangle(20, 20, 44, 44);
    const int y = 32;
    EXPECT_EQ(canvas.pixel(c.outerLeft - 1, y), kPaper);
    EXPECT_EQ(canvas.pixel(c.outerLeft, y), kPen);
    EXPECT_EQ(canvas.pixel(c.innerLeft - 1, y), kPen);
    EXPECT_EQ(canvas.pixel(c.innerLeft, y), kBrush);
    EXPECT_EQ(canvas.pixel(c.innerRight - 1, y), kBrush);
    EXPECT_EQ(canvas.pixel(c.innerRight, y), kPen);
    EXPECT_EQ(canvas.pixel(c.outerRight - 1, y), kPen);
    EXPECT_EQ(canvas.pixel(c.outerRight, y), kPaper);
    // The same across the top and bottom edges.
    EXPECT_EQ(canvas.pixel(y, c.outerLeft - 1), kPaper);
    EXPECT_EQ(canvas.pixel(y, c.outerLeft), kPen);
    EXPECT_EQ(canvas.pixel(y, c.innerLeft), kBrush);
    EXPECT_EQ(canvas.pixel(y, c.innerRight), kPen);
    EXPECT_EQ(canvas.pixel(y, c.outerRight), kPaper);
  }
}

TEST_F(CanvasTest, OnePixelLinesTakeOnePixelPerStepAndLeaveOutTheEndPoint) {
  struct Case {
    int x0, y0, x1, y1;
  };
  const Case cases[] = {
      {5, 10, 40, 10}, {40, 10, 5, 10},  // horizontal, both ways
      {12, 3, 12, 50}, {12, 50, 12, 3},  // vertical, both ways
      {4, 4, 44, 44},  {44, 4, 4, 44},   // diagonals
      {3, 7, 60, 19},  {60, 19, 3, 7},   // shallow
      {50, 2, 41, 61},                   // steep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
    canvas.clear(kPaper);
    canvas.selectPen(kPen, 1);
    canvas.moveTo(c.x0, c.y0);
    canvas.lineTo(c.x1, c.y1);
    const int dx = std::abs(c.x1 - c.x0), dy = std::abs(c.y1 - c.y0);
    const bool alongX = dx >= dy;
    EXPECT_EQ(count(kPen), std::max(dx, dy));
    EXPECT_EQ(canvas.pixel(c.x0, c.y0), kPen);
    EXPECT_EQ(canvas.pixel(c.x1, c.y1), kPaper);
    // Exactly one pixel in every column (row, for steep lines) the line passes, none elsewhere.
    const int from = alongX ? std::min(c.x0, c.x1) : std::min(c.y0, c.y1);
    const int to = alongX ? std::max(c.x0, c.x1) : std::max(c.y0, c.y1);
    for (int major = from; major <= to; ++major) {
      int inked = 0;
      for (int minor = 0; minor < kSize; ++minor) {
        inked += (alongX ? canvas.pixel(major, minor) : canvas.pixel(minor, major)) == kPen;
      }
      const bool isEnd = major == (alongX ? c.x1 : c.y1);
      EXPECT_EQ(inked, isEnd ? 0 : 1) << "at " << major;
    }
  }
}

TEST_F(CanvasTest, LinesContinueFromTheCurrentPoint) {
  canvas.selectPen(kPen, 1);
  canvas.moveTo(10, 10);
  canvas.lineTo(30, 10);
  canvas.lineTo(30, 30);
  canvas.lineTo(10, 30);
  EXPECT_EQ(boxOf(kPen), (Box{10, 10, 31, 31}));
  EXPECT_EQ(count(kPen), 60);
  EXPECT_EQ(canvas.pixel(30, 10), kPen);  // the corner, drawn as the next line's start
  EXPECT_EQ(canvas.pixel(10, 30), kPaper);
}

TEST_F(CanvasTest, WideLinesAreCentredAndReachTheirEndPoint) {
  canvas.selectPen(kPen, 5);
  canvas.moveTo(10, 30);
  canvas.lineTo(40, 30);
  for (int y = 28; y <= 32; ++y) {
    EXPECT_EQ(canvas.pixel(25, y), kPen) << y;
  }
  EXPECT_EQ(canvas.pixel(25, 27), kPaper);
  EXPECT_EQ(canvas.pixel(25, 33), kPaper);
  EXPECT_EQ(canvas.pixel(40, 30), kPen);
  EXPECT_EQ(canvas.pixel(42, 30), kPen);  // the round end
  EXPECT_EQ(canvas.pixel(43, 30), kPaper);
}

// Arcs on a circle of radius 20 about (30, 30), the box's centre pixel, drawn 3 pixels wide so
// that the pixel nearest any point of the circle is inked when that point is on the arc.
struct ArcCase {
  const char* name;
  double start, end;  // directions of the radial points, degrees counter-clockwise on screen
  std::vector<double> inside;   // directions that must be inked
  std::vector<double> outside;  // and ones that must not
};
const ArcCase kArcs[] = {
    {"quarter", 0, 90, {10, 45, 80, 60}, {100, 180, 270, 350}},
    {"wrapping", 300, 60, {320, 0, 30, 50}, {70, 90, 180, 290}},
    {"whole", 130, 130, {0, 90, 180, 270}, {}},
    {"knob track", -39, 225, {-25, 90, 180, 215}, {-55, 270, 240, 250}},
};

void PrintTo(const ArcCase& c, std::ostream* out) {
  *out << c.name;
}

class ArcTest : public CanvasTest, public ::testing::WithParamInterface<ArcCase> {};

TEST_P(ArcTest, RunsCounterClockwiseOnScreenFromStartRayToEndRay) {
  const ArcCase& c = GetParam();
  constexpr int kCentre = 30, kRadius = 20, kFar = 100;
  const auto ray = [](double degrees, double distance, int& x, int& y) {
    const double a = degrees * kPi / 180;
    x = static_cast<int>(std::lround(kCentre + distance * std::cos(a)));
    y = static_cast<int>(std::lround(kCentre - distance * std::sin(a)));
  };
  int xs, ys, xe, ye;
  ray(c.start, kFar, xs, ys);
  ray(c.end, kFar, xe, ye);
  canvas.selectPen(kPen, 3);
  canvas.arc(kCentre - kRadius, kCentre - kRadius, kCentre + kRadius + 1, kCentre + kRadius + 1, xs,
             ys, xe, ye);
  for (double a : c.inside) {
    int x, y;
    ray(a, kRadius, x, y);
    EXPECT_EQ(canvas.pixel(x, y), kPen) << a << " degrees";
  }
  for (double a : c.outside) {
    int x, y;
    ray(a, kRadius, x, y);
    EXPECT_EQ(canvas.pixel(x, y), kPaper) << a << " degrees";
  }
  // Nothing but the ring itself.
  EXPECT_EQ(canvas.pixel(kCentre, kCentre), kPaper);
  EXPECT_EQ(canvas.pixel(kCentre + kRadius / 2, kCentre - kRadius / 2), kPaper);
}

INSTANTIATE_TEST_SUITE_P(Arcs, ArcTest, ::testing::ValuesIn(kArcs), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (ch == ' ') ch = '_';
  }
  return name;
});

// On an ellipse the ends lie where the rays meet it, not at the parametric angles of the rays'
// directions, which would start this arc at 26.6 degrees instead of 45.
TEST_F(CanvasTest, ArcOnAnEllipseEndsWhereItsRaysMeetIt) {
  constexpr int kCx = 30, kCy = 15, kRx = 30, kRy = 15;
  canvas.selectPen(kPen, 3);
  canvas.arc(0, 0, 2 * kRx + 1, 2 * kRy + 1, kCx + 50, kCy - 50, kCx - 50, kCy - 50);
  const auto onEllipse = [&](double degrees) {
    const double a = degrees * kPi / 180;
    const double t = 1 / std::hypot(std::cos(a) / kRx, std::sin(a) / kRy);
    return canvas.pixel(static_cast<int>(std::lround(kCx + t * std::cos(a))),
                        static_cast<int>(std::lround(kCy - t * std::sin(a))));
  };
  EXPECT_EQ(onEllipse(55), kPen);
  EXPECT_EQ(onEllipse(90), kPen);
  EXPECT_EQ(onEllipse(125), kPen);
  EXPECT_EQ(onEllipse(33), kPaper);
  EXPECT_EQ(onEllipse(147), kPaper);
}

TEST_F(CanvasTest, EllipseIsFilledWithTheBrushAndOutlinedInsideItsBox) {
  struct Case {
    int left, top, right, bottom;
  };
  const Case cases[] = {{10, 10, 55, 55}, {4, 20, 60, 37}, {20, 5, 21, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
    canvas.clear(kPaper);
    canvas.selectPen(kPen, 1);
    canvas.selectBrush(kBrush);
    canvas.ellipse(c.left, c.top, c.right, c.bottom);
    const int cx = (c.left + c.right - 1) / 2, cy = (c.top + c.bottom - 1) / 2;
    EXPECT_EQ(boxOf(kPen), (Box{c.left, c.top, c.right, c.bottom}));
    EXPECT_EQ(canvas.pixel(cx, c.top), kPen);
    EXPECT_EQ(canvas.pixel(cx, c.bottom - 1), kPen);
    EXPECT_EQ(canvas.pixel(c.left, cy), kPen);
    EXPECT_EQ(canvas.pixel(c.right - 1, cy), kPen);
    if (c.right - c.left > 2) {
      EXPECT_EQ(canvas.pixel(c.left, c.top), kPaper);
      EXPECT_EQ(canvas.pixel(c.right - 1, c.bottom - 1), kPaper);
      EXPECT_EQ(canvas.pixel(cx, cy), kBrush);
    } else {
      EXPECT_EQ(count(kPen), c.bottom - c.top);  // a box one pixel wide is one line
    }
  }
}

class TextTest : public CanvasTest {
 protected:
  // Whether every pixel that differs from the background lies in the box, and how many do.
  int inkInside(Colour background, int left, int top, int right, int bottom) {
    int ink = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        if (canvas.pixel(x, y) == background) continue;
        if (x < left || x >= right || y < top || y >= bottom) {
          ADD_FAILURE() << "ink outside the extent at " << x << "," << y;
          return -1;
        }
        ++ink;
      }
    }
    return ink;
  }
};

TEST_F(TextTest, ExtentGrowsWithTheTextAndTheFontAndIsTheCellHigh) {
  for (int height : {10, 16}) {
    SCOPED_TRACE(height);
    canvas.selectFont(height, 0);
    const TextExtent one = canvas.textExtent("W");
    const TextExtent three = canvas.textExtent("WWW");
    EXPECT_GT(one.width, 0);
    EXPECT_EQ(three.width, 3 * one.width);  // whole-pixel advances add up
    EXPECT_EQ(one.height, height);
    EXPECT_EQ(canvas.textExtent("").width, 0);
    EXPECT_EQ(canvas.textExtent(nullptr).width, 0);
  }
  canvas.selectFont(10, 0);
  const int small = canvas.textExtent("Envelope").width;
  canvas.selectFont(16, 0);
  const int large = canvas.textExtent("Envelope").width;
  canvas.selectFont(16, kFontBold);
  const int bold = canvas.textExtent("Envelope").width;
  EXPECT_LT(small, large);
  EXPECT_LT(large, bold);
}

TEST_F(TextTest, TextOutInksOnlyGlyphsInsideTheExtentBox) {
  constexpr Colour kBackground = 0x996633;
  constexpr Colour kText = 0x000000;
  struct Case {
    int height;
    uint32_t style;
  };
  const Case cases[] = {{16, 0}, {10, 0}, {16, kFontBold}, {10, kFontUnderline | kFontStrikeOut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " style " << std::hex << c.style);
    canvas.clear(kBackground);
    canvas.selectFont(c.height, c.style);
    canvas.setTextColour(kText);
    const TextExtent extent = canvas.textExtent("Wavy");
    canvas.textOut(5, 7, "Wavy");
    const int ink = inkInside(kBackground, 5, 7, 5 + extent.width, 7 + extent.height);
    EXPECT_GT(ink, extent.width);
    // No background is painted: the cell's top corners, above the capitals, stay as they were.
    EXPECT_EQ(canvas.pixel(5, 7), kBackground);
    EXPECT_EQ(canvas.pixel(5 + extent.width - 1, 7), kBackground);
  }
}

TEST_F(TextTest, UnderlineAndStrikeOutRunTheWholeWidth) {
  for (uint32_t style : {kFontUnderline, kFontStrikeOut}) {
    canvas.clear(kPaper);
    canvas.selectFont(16, style);
    canvas.setTextColour(kPen);
    const int width = canvas.textExtent("i i").width;
    canvas.textOut(4, 4, "i i");
    int fullRows = 0;
    for (int y = 4; y < 20; ++y) {
      bool full = true;
      for (int x = 4; x < 4 + width; ++x)
        full = full && canvas.pixel(x, y) == kPen;
      fullRows += full;
    }
    EXPECT_GE(fullRows, 1) << std::hex << style;
  }
}

// Text bytes are the system's 8-bit code page, not UTF-8; they must draw and leave the canvas
// working rather than put cairo into its error state.
TEST_F(TextTest, EightBitTextDrawsAndLeavesTheCanvasWorking) {
  canvas.setTextColour(kPen);
  canvas.selectFont(16, 0);
  EXPECT_GT(canvas.textExtent("D\xE9j\xE0 \x80\x81").width, canvas.textExtent("Dj").width);
  canvas.textOut(2, 2, "D\xE9j\xE0 \x80\x81");
  EXPECT_GT(count(kPen), 0);
  canvas.selectPen(kBrush, 1);
  canvas.rectangle(40, 40, 50, 50);
  EXPECT_EQ(canvas.pixel(40, 40), kBrush);
}

TEST_F(CanvasTest, WritesAPngThatReadsBackTheSame) {
  canvas.selectPen(kPen, 1);
  canvas.selectBrush(kBrush);
  canvas.rectangle(3, 4, 20, 30);
  const std::string path = testing::TempDir() + "platform_canvas_test.png";
  ASSERT_TRUE(canvas.writePng(path.c_str()));

  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), kSize);
  EXPECT_EQ(cairo_image_surface_get_height(image), kSize);
  const auto at = [&](int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    const uint32_t rgb = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  };
  EXPECT_EQ(at(3, 4), kPen);
  EXPECT_EQ(at(10, 10), kBrush);
  EXPECT_EQ(at(20, 30), kPaper);
  cairo_surface_destroy(image);
  std::remove(path.c_str());

  EXPECT_FALSE(canvas.writePng((testing::TempDir() + "no/such/folder/x.png").c_str()));
  EXPECT_EQ(canvas.pixel(-1, 0), 0u);
  EXPECT_EQ(canvas.pixel(0, kSize), 0u);
}

}  // namespace
