// What the transfer benchmarks share: processor time of this process and of a child, the
// wave they send, and the voice dialog's answer.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "hostapp/host.h"
#include "tests/proof/transfer_rig.h"

namespace bench {

inline constexpr int kVoice = 40;  // listed as "41"
inline constexpr std::uint8_t kSendSlot = 0;
inline constexpr std::uint8_t kReceiveSlot = 1;

// User and system seconds of this process, every thread.
inline double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// User and system seconds of a running child, from /proc.
inline double ChildCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(f);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A mono 16-bit wave of scrambled samples, so that every block differs.
inline hostapp::Wave BenchWave(std::size_t frames) {
  hostapp::Wave w;
  w.data.resize(2 * frames);
  for (std::size_t n = 0; n < frames; ++n) {
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>((n * 2654435761u) >> 17));
    w.data[2 * n] = static_cast<std::uint8_t>(v);
    w.data[2 * n + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  w.name = "BENCH";
  return w;
}

// The voice dialog of the next transfer picks kVoice.
inline void Choose(proof::DriverRig& rig) {
  rig.ResetFrontend();
  frontends::SampleListAnswers answers;
  answers.entry = kVoice;
  rig.frontend().Answer(answers);
}

}  // namespace bench
