// How long fz1 disk build takes for a full backup folder, and fz1 disk extract for a full
// image: 64 voices of 8704 frames each (a loop apiece, the FZ-1's three rates in turn), which
// fill all 64 directory entries and 1216 of a disk's 1277 sectors. Each figure is the best of
// --runs runs (default 5) of the job as the command runs it, without its printing.
//
// Then the memory that reading hostile full dumps takes, each read in a process of its own
// (its peak resident size): a sparse 16 MB dump, which is refused unread, and a dump of the
// largest size (2 MB of samples) whose 64 voices each point at all of its samples, listed and
// extracted.
//
//   disk_bench [--runs N] [--frames F]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/flags.h"
#include "fz1_files/full_dump.h"
#include "fz1_files/image_file.h"
#include "fz1_files/voice_file.h"
#include "jobs/bank_table.h"
#include "jobs/disk_folders.h"
#include "jobs/disk_voices.h"
#include "jobs/wave_file.h"

namespace {

namespace fs = std::filesystem;

double Seconds(const std::function<void()>& job) {
  const auto start = std::chrono::steady_clock::now();
  job();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The peak resident size in MB of a process of its own that runs the job.
double PeakMegabytes(const std::function<void()>& job) {
  const pid_t child = fork();
  if (child == 0) {
    try {
      job();
    } catch (const std::exception&) {
    }
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A dump of one bank, 64 voices and 2048 sectors of samples, every voice all of them.
std::vector<std::uint8_t> WidestDump() {
  constexpr std::uint32_t kVoices = disk::full_dump::kMaxVoices, kWave = disk::full_dump::kMaxWaveSectors;
  std::vector<std::uint8_t> b(std::size_t{disk::kSectorBytes} * (1 + kVoices / 4 + kWave), 0);
  b[0] = kVoices;
  for (std::uint32_t v = 0; v < kVoices; ++v) {
    hostapp::VoiceParameterBlock block = hostapp::NewVoiceBlock(hostapp::kMaxVoiceSamples);
    std::copy(block.begin(), block.end(), b.begin() + disk::kSectorBytes + 256 * v);
  }
  hostapp::WriteFileHead(b, {hostapp::Fz1FileType::kFullDump, 1, kVoices, static_cast<std::uint16_t>(1 + kVoices / 4 + kWave),
                             static_cast<std::uint16_t>(kWave)});
  return b;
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
    jobs::SaveWaveFile((dir / "backup" / file).string(), w);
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

  fs::create_directories(dir);
  const std::string sparse = (dir / "big.fzf").string(), widest = (dir / "wide.fzf").string();
  std::ofstream(sparse).close();
  fs::resize_file(sparse, 16u << 20);
  const std::vector<std::uint8_t> wide = WidestDump();
  std::ofstream(widest, std::ios::binary).write(reinterpret_cast<const char*>(wide.data()), static_cast<std::streamsize>(wide.size()));
  const double refused = PeakMegabytes([&] { jobs::VoicesOfFile(sparse); });
  const double listed = PeakMegabytes([&] {
    for (const jobs::FoundVoice& v : jobs::VoicesOfFile(widest).voices) (void)v.Facts();
  });
  const double extracted = PeakMegabytes([&] { jobs::ExtractToFolder(widest, dir / "wide", quiet); });
  fs::remove_all(dir);
  std::printf("peak memory reading a sparse 16 MB dump (refused):                 %.1f MB\n", refused);
  std::printf("peak memory listing a 2 MB dump of 64 voices of all its samples:  %.1f MB\n", listed);
  std::printf("peak memory extracting it (64 WAV files of 2 MB):                 %.1f MB\n", extracted);
  return 0;
}
