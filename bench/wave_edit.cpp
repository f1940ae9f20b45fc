// The editor's edits of a whole 1 048 576-frame stereo 16-bit wave (4 MiB, twice the
// FZ-1's largest memory), each recorded in an undo history and undone: milliseconds of the
// edit with its undo step, and of the undo, the best of 5 runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "editing/edit_history.h"
#include "editing/loop_edits.h"
#include "editing/wave_edits.h"

namespace {

using hostapp::Wave;

constexpr std::size_t kFrames = 1048576;

// The seed is fixed, so each run edits the same bytes. Each byte is the top eight bits of the
// generator's state, because the low bits of such a generator repeat after short periods. The size
// is kFrames * 4: two channels of two bytes.
Wave Noise() {
  Wave w;
  w.channels = 2;
  w.samplesPerSec = 44100;
  w.data.resize(kFrames * 4);
  std::uint32_t x = 12345;
  for (std::uint8_t& b : w.data) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  w.loops.push_back({2047, 0, kFrames / 2, kFrames - 1, 0, 0});
  return w;
}

// Read from the steady clock, so a change of the system time can't distort a figure.
double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  using editing::FrameRange;
  // A range is a start and an end one past its last frame: the trim's {kFrames / 4, kFrames * 3 /
  // 4} keeps frames 262144 to 786431.
  const FrameRange all{0, kFrames};
  const std::pair<const char*, std::function<void(Wave&)>> edits[] = {
      {"gain -3 dB", [&](Wave& w) { editing::ChangeGain(w, all, -3.0); }},
      {"normalise", [&](Wave& w) { editing::Normalise(w, all); }},
      {"fade in", [&](Wave& w) { editing::FadeIn(w, all); }},
      {"silence", [&](Wave& w) { editing::Silence(w, all); }},
      {"delete the first half", [&](Wave& w) { editing::DeleteRange(w, {0, kFrames / 2}); }},
      {"trim to the middle half", [&](Wave& w) { editing::TrimToRange(w, {kFrames / 4, kFrames * 3 / 4}); }},
      {"mix to mono", [&](Wave& w) { editing::MixToMono(w); }},
      {"make a loop", [&](Wave& w) { editing::MakeLoop(w, {1000, 2000}); }},
      {"resample to 36000 Hz", [&](Wave& w) { editing::ResampleToFz1Rate(w, 36000); }},
  };
  std::printf("edits of a whole %zu-frame stereo 16-bit wave, best of 5 (ms)\n", kFrames);
  std::printf("%-26s %14s %10s\n", "edit", "edit + step", "undo");
  const Wave original = Noise();
  for (const auto& [what, edit] : edits) {
    double bestEdit = 1e9, bestUndo = 1e9;
    // Chosen by the label's first word, so renaming that entry changes its number of runs. Its
    // figures come from a single run and the row says so.
    const int runs = std::string_view(what).starts_with("resample") ? 1 : 5;
    for (int run = 0; run < runs; ++run) {
      // The copy and the empty history are made before the clock starts, so neither is timed and
      // no undo step is left over from the run before.
      Wave w = original;
      editing::EditHistory history;
      auto start = std::chrono::steady_clock::now();
      history.Apply(w, what, edit);
      bestEdit = std::min(bestEdit, Ms(start));
      start = std::chrono::steady_clock::now();
      history.Undo(w);
      bestUndo = std::min(bestUndo, Ms(start));
      // Compared after both times are taken. A wave that differs from the original ends the whole
      // benchmark with status 1, since the times of a wrong undo mean nothing.
      if (!(w == original)) {
        std::printf("%s: the undo did not give the wave back\n", what);
        return 1;
      }
    }
    std::printf("%-26s %14.2f %10.2f%s\n", what, bestEdit, bestUndo, runs == 1 ? "  (one run)" : "");
  }
  return 0;
}
