// Process CPU time and wall time for the benchmarks.
#pragma once

#include <sys/resource.h>

#include <chrono>

namespace bench {

inline double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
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
