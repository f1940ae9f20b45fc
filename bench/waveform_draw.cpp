// The waveform of a slot view drawn with cairo into an image the size of a slot on a large
// screen, for waves of growing length: a column reads at most kMaxFramesPerColumn frames,
// so the time stays flat as the wave grows. Then the editor's views of the longest wave:
// the whole of it with the ruler, the selection and the cursor, and zoomed in at several
// depths. Prints milliseconds a drawing (the best of 20).
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "desktop/waveform_view.h"

namespace {

hostapp::Wave Tone(std::size_t frames, int channels) {
  hostapp::Wave w;
  w.channels = channels;
  w.bitsPerSample = 16;
  w.data.resize(frames * 2 * static_cast<std::size_t>(channels));
  for (std::size_t f = 0; f < frames; ++f) {
    auto v = static_cast<std::int16_t>(20000 * std::sin(f * 0.05) * (1.0 - static_cast<double>(f) / frames));
    for (int c = 0; c < channels; ++c) {
      std::size_t at = (f * channels + c) * 2;
      w.data[at] = static_cast<std::uint8_t>(v & 0xFF);
      w.data[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
  }
  w.loops.push_back({0, 0, static_cast<std::uint32_t>(frames / 2), static_cast<std::uint32_t>(frames - 1), 0, 0});
  return w;
}

double BestMs(const hostapp::Wave& wave, int width, int height, const desktop::EditorMarks& editor = {}) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  hostapp::LoopMarks marks{1, 0};
  double best = 1e9;
  for (int i = 0; i < 20; ++i) {
    auto start = std::chrono::steady_clock::now();
    desktop::DrawWaveform(cr, &wave, marks, width, height, "", editor);
    cairo_surface_flush(surface);
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return best;
}

}  // namespace

int main() {
  const int width = 1600, height = 120;
  std::printf("waveform of a slot, %d x %d pixels, 16-bit, best of 20 drawings\n", width, height);
  std::printf("%10s %9s %10s %14s\n", "frames", "channels", "ms", "vs 4096 mono");
  double reference = 0;
  for (std::size_t frames : {std::size_t{4096}, std::size_t{65536}, std::size_t{1048576}}) {
    for (int channels : {1, 2}) {
      double ms = BestMs(Tone(frames, channels), width, height);
      if (frames == 4096 && channels == 1) reference = ms;
      std::printf("%10zu %9d %10.3f %14.2f\n", frames, channels, ms, ms / reference);
    }
  }
  std::printf("(last column: time against the 4096-frame mono wave's)\n\n");

  const std::size_t frames = 1048576;
  const hostapp::Wave longest = Tone(frames, 2);
  std::printf("the editor's view of %zu stereo frames, %d x %d pixels, with ruler, selection and cursor\n", frames,
              width, height);
  std::printf("%-28s %10s\n", "view", "ms");
  struct View {
    const char* what;
    desktop::WaveView view;
  };
  for (const View& v : {View{"whole wave", {}}, View{"zoomed to 1/16", {frames / 2, frames / 16}},
                        View{"zoomed to 1/1024", {frames / 3, frames / 1024}},
                        View{"zoomed to 1600 frames", {frames - 1600, 1600}},
                        View{"zoomed to 16 frames", {700000, 16}}}) {
    desktop::EditorMarks editor;
    editor.view = v.view;
    editor.ruler = true;
    editor.selection = editing::FrameRange{frames / 4, frames / 2};
    editor.cursor = frames / 3;
    std::printf("%-28s %10.3f\n", v.what, BestMs(longest, width, height, editor));
  }
  return 0;
}
