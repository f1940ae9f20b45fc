// Process CPU time and wall time for the benchmarks, and the CPU time of a child program.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace bench {

// User and system seconds of this process, every thread.
inline double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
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

// Measures the CPU time and the wall time of what runs between its making and Stop().
class CpuMeter {
 public:
  CpuMeter() : cpu0_(ProcessCpuSeconds()), wall0_(std::chrono::steady_clock::now()) {}
  void Stop() {
    cpu = ProcessCpuSeconds() - cpu0_;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count();
  }
  double Ratio() const { return wall > 0 ? cpu / wall : 0; }
  double cpu = 0;
  double wall = 0;

 private:
  double cpu0_;
  std::chrono::steady_clock::time_point wall0_;
};

}  // namespace bench
