// The drawing of a slot's wave, on an image in memory (no display): the line a play has
// reached stands apart from the wave it crosses.
#include "desktop/waveform_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace desktop {
namespace {

struct Rgb {
  int r, g, b;
};

Rgb At(cairo_surface_t* s, int x, int y) {
  const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                            static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s));
  const std::uint32_t p = row[x];
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

int Distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

TEST(WaveformView, ThePlayLineStandsApartFromTheWave) {
  // A full-scale wave: every column is wave from top to bottom of its lane.
  hostapp::Wave wave;
  wave.samplesPerSec = 36000;
  for (int i = 0; i < 4000; ++i) {
    const std::int16_t v = i % 2 ? 32767 : -32768;
    wave.data.push_back(static_cast<std::uint8_t>(v & 0xFF));
    wave.data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  constexpr int kWidth = 400, kHeight = 100;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(s);
  EditorMarks marks;
  marks.playing = 2000;  // the middle: x 200
  DrawWaveform(cr, &wave, {}, kWidth, kHeight, "", marks);
  cairo_surface_flush(s);
  const Rgb wave_ = At(s, 100, 60), line = At(s, 200, 60);
  EXPECT_GT(Distance(line, wave_), 250) << "the play line (" << line.r << "," << line.g << "," << line.b
                                        << ") against the wave (" << wave_.r << "," << wave_.g << "," << wave_.b << ")";
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace
}  // namespace desktop
