// How long fz1 dump build takes for an instrument of 64 voices, and fz1 dump export --sfz for
// its dump: 64 mono WAVs of --frames frames at 36000 Hz each (default 9000: 18 sectors a voice,
// 1169 sectors of a disk's 1276 in all), laid a key each from C2 up; the same at 44100 Hz
// (every voice converted to 36000 Hz, to the same length); an SFZ of 64 regions over the
// first folder; the dump as a disk image. Each figure is the best of --runs runs (default 5) of
// the job as the command runs it, without its printing.
//
//   instrument_bench [--runs N] [--frames F]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/flags.h"
#include "jobs/instrument_build.h"
#include "jobs/instrument_export.h"
#include "jobs/wave_file.h"

namespace {

namespace fs = std::filesystem;

double Seconds(const std::function<void()>& job) {
  const auto start = std::chrono::steady_clock::now();
  job();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 64 WAVs of `frames` frames at `rate` Hz in `dir`, a looped tone each.
void Folder(const fs::path& dir, std::uint32_t rate, std::size_t frames) {
  fs::create_directories(dir);
  for (int v = 0; v < 64; ++v) {
    hostapp::Wave w;
    w.samplesPerSec = rate;
    w.data.resize(2 * frames);
    for (std::size_t n = 0; n < frames; ++n) {
      const auto s = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * (110.0 + 7 * v) * n / rate));
      w.data[2 * n] = static_cast<std::uint8_t>(s);
      w.data[2 * n + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8);
    }
    w.loops = {hostapp::Loop{0, 0, static_cast<std::uint32_t>(frames / 2), static_cast<std::uint32_t>(frames - 1), 0, 0}};
    char name[32];
    std::snprintf(name, sizeof name, "voice %02d.wav", v + 1);
    jobs::SaveWaveFile((dir / name).string(), w);
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned runs = 5, frames = 9000;
  if (!bench::ParseFlags(argc, argv, {bench::NumberFlag("--runs", runs), bench::NumberFlag("--frames", frames)}) ||
      runs == 0 || frames == 0) {
    std::fprintf(stderr, "usage: instrument_bench [--runs N] [--frames F]\n"
                         "  --runs N     runs of each job, the best is shown (default 5)\n"
                         "  --frames F   the frames of each of the 64 voices at 36000 Hz (default 9000)\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("fz1-instrument-bench-" + std::to_string(getpid()));
  Folder(dir / "wavs", 36000, frames);
  Folder(dir / "wavs44", 44100, static_cast<std::size_t>(std::llround(frames * 44100.0 / 36000)));
  {
    std::ofstream sfz(dir / "wavs" / "kit.sfz");
    for (int v = 0; v < 64; ++v) {
      char line[96];
      std::snprintf(line, sizeof line, "<region> key=%d loop_mode=loop_continuous sample=voice %02d.wav\n", 36 + v, v + 1);
      sfz << line;
    }
  }
  const auto quiet = [](const std::string&, bool) {};
  const auto build = [&](const std::vector<std::string>& from, const std::string& out) {
    jobs::InstrumentChoices c;
    c.from = from;
    c.out = (dir / out).string();
    c.keys = jobs::KeyLayout::kChromatic;
    c.replace = true;
    return jobs::BuildInstrument(c, quiet);
  };
  double wavs = 1e9, converted = 1e9, sfz = 1e9, image = 1e9, exported = 1e9;
  jobs::BuiltInstrument built;
  for (unsigned r = 0; r < runs; ++r) {
    wavs = std::min(wavs, Seconds([&] { built = build({(dir / "wavs").string()}, "kit.fzf"); }));
    converted = std::min(converted, Seconds([&] { build({(dir / "wavs44").string()}, "kit44.fzf"); }));
    sfz = std::min(sfz, Seconds([&] { build({(dir / "wavs" / "kit.sfz").string()}, "sfz.fzf"); }));
    image = std::min(image, Seconds([&] { build({(dir / "wavs").string()}, "kit.img"); }));
    exported = std::min(exported, Seconds([&] {
      fs::remove_all(dir / "out");
      jobs::ExportInstrument((dir / "kit.fzf").string(), std::nullopt, dir / "out", true, quiet);
    }));
  }
  fs::remove_all(dir);
  std::printf("64 voices of %u frames at 36000 Hz: %d key splits, %u sectors (%u of samples)\n", frames, built.splits,
              built.counts.DataSectors(), built.counts.waveSectors);
  std::printf("dump build  .fzf from a folder of WAVs at 36000 Hz:      %.3f s (best of %u)\n", wavs, runs);
  std::printf("dump build  .fzf from a folder of WAVs at 44100 Hz:      %.3f s (every voice converted)\n", converted);
  std::printf("dump build  .fzf from an SFZ of 64 regions:              %.3f s\n", sfz);
  std::printf("dump build  .img from the folder at 36000 Hz:            %.3f s\n", image);
  std::printf("dump export --sfz of the dump (64 WAVs, bank.tsv, SFZ):  %.3f s\n", exported);
  return 0;
}
