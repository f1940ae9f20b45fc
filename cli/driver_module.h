// The driver module as the host loads it: libFZ1.so beside the fz1 program, or another copy
// named with --driver (whose QZ.INI is the one beside it).
#pragma once

#include <cstdint>
#include <string>

namespace cli {

class DriverModule {
 public:
  // Loads the module; throws std::runtime_error "cannot load <path>: <reason>".
  explicit DriverModule(const std::string& path);
  ~DriverModule();
  DriverModule(const DriverModule&) = delete;
  DriverModule& operator=(const DriverModule&) = delete;

  // CALLSAMPDLL with a far pointer to a SampRequest.
  void Call(std::uint32_t request) const { entry_(request); }
  const std::string& path() const { return path_; }

  // The module beside the running program.
  static std::string DefaultPath();

 private:
  std::string path_;
  void* handle_ = nullptr;
  void (*entry_)(std::uint32_t) = nullptr;
};

}  // namespace cli
