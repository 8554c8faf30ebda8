// The image behind the headless canvas: made, read back pixel by pixel, cleared and saved.
#include "platform/headless/image_canvas.h"

#include <algorithm>
#include <cstdint>

namespace {

// Opaque pixels, as window bitmaps have no alpha; a size below one pixel makes an empty image.
cairo_surface_t* makeImage(int width, int height) {
  return cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width, 0), std::max(height, 0));
}

}  // namespace

ImageCanvas::ImageCanvas(int width, int height) : CairoCanvas(makeImage(width, height)) {
  // The base keeps its own reference; drop the one the image was created with.
  cairo_surface_destroy(surface());
}

int ImageCanvas::width() const {
  return cairo_image_surface_get_width(surface());
}

int ImageCanvas::height() const {
  return cairo_image_surface_get_height(surface());
}

Colour ImageCanvas::pixel(int x, int y) const {
  cairo_surface_t* image = surface();
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  const unsigned char* data = cairo_image_surface_get_data(image);
  if (data == nullptr) return 0;
  const auto* row = reinterpret_cast<const uint32_t*>(
      data + static_cast<size_t>(y) * cairo_image_surface_get_stride(image));
  const uint32_t rgb = row[x];  // 0x00RRGGBB in native order
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

void ImageCanvas::clear(Colour colour) {
  cairo_t* cr = cairo_create(surface());
  cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                       ((colour >> 16) & 0xFF) / 255.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
}

bool ImageCanvas::writePng(const char* path) const {
  if (path == nullptr) return false;
  return cairo_surface_write_to_png(surface(), path) == CAIRO_STATUS_SUCCESS;
}
