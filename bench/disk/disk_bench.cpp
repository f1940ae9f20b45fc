// How long fz1 disk build takes for a full backup folder, and fz1 disk extract for a full
// image: 64 voices of 8704 frames each (a loop apiece, the FZ-1's three rates in turn), which
// fill all 64 directory entries and 1216 of a disk's 1277 sectors. Each figure is the best of
// --runs runs (default 5) of the job as the command runs it, without its printing.
//
//   disk_bench [--runs N] [--frames F]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/flags.h"
#include "disk/image_file.h"
#include "hostapp/wave_file.h"
#include "jobs/bank_table.h"
#include "jobs/disk_folders.h"

namespace {

namespace fs = std::filesystem;

double Seconds(const std::function<void()>& job) {
  const auto start = std::chrono::steady_clock::now();
  job();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  unsigned runs = 5, frames = 8704;
  if (!bench::ParseFlags(argc, argv, {bench::NumberFlag("--runs", runs), bench::NumberFlag("--frames", frames)}) ||
      runs == 0 || frames == 0) {
    std::fprintf(stderr, "usage: disk_bench [--runs N] [--frames F]\n"
                         "  --runs N     runs of each job, the best is shown (default 5)\n"
                         "  --frames F   the frames of each of the 64 voices (default 8704)\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("fz1-disk-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "backup");
  const std::uint32_t rates[] = {36000, 18000, 9000};
  jobs::BankTable table;
  for (int v = 1; v <= 64; ++v) {
    hostapp::Wave w;
    w.samplesPerSec = rates[v % 3];
    w.data.resize(2 * std::size_t{frames});
    for (std::size_t i = 0; i < w.data.size(); ++i) w.data[i] = static_cast<std::uint8_t>(i * v + i / 13);
    w.name = "VOICE " + std::to_string(v);
    w.loops = {hostapp::Loop{0, 0, frames / 4, frames - 1, 0, 0}};
    w.marks = hostapp::LoopMarks{1, 0};
    const std::string file = jobs::VoiceFileName(v, *w.name);
    hostapp::SaveWaveFile((dir / "backup" / file).string(), w);
    table[v] = jobs::RowOf(v, file, w);
  }
  jobs::WriteBankTable(dir / "backup", table);

  const auto quiet = [](const std::string&, bool) {};
  double build = 1e9, extract = 1e9;
  std::size_t images = 0;
  for (unsigned r = 0; r < runs; ++r) {
    build = std::min(build, Seconds([&] {
      images = jobs::BuildFromFolder((dir / "full.img").string(), dir / "backup", true, quiet).images.size();
    }));
    extract = std::min(extract, Seconds([&] {
      fs::remove_all(dir / "extracted");
      jobs::ExtractToFolder((dir / "full.img").string(), dir / "extracted", quiet);
    }));
  }
  const disk::Image image = disk::ReadImageFile((dir / "full.img").string());
  fs::remove_all(dir);
  std::printf("64 voices of %u frames (%zu image%s; the first holds %zu files in %u of %u sectors)\n", frames, images,
              images == 1 ? "" : "s", image.Files().size(), disk::kDataSectors - image.FreeSectors(), disk::kDataSectors);
  std::printf("disk build   of the backup folder: %.3f s (best of %u)\n", build, runs);
  std::printf("disk extract of the image:         %.3f s (best of %u)\n", extract, runs);
  return 0;
}
