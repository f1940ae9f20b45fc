#include "cli/driver_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace cli {

DriverModule::DriverModule(const std::string& path) : path_(path) {
  // RTLD_NOW: every import, CALLWAVEMME above all, is resolved against this program now,
  // not halfway through a transfer.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
  entry_ = reinterpret_cast<void (*)(std::uint32_t)>(dlsym(handle_, "CALLSAMPDLL"));
  if (entry_ == nullptr) {
    dlclose(handle_);
    throw std::runtime_error("cannot load " + path + ": it exports no CALLSAMPDLL");
  }
}

// The module stays loaded until the process ends: nothing of the driver's own runs at
// unload, and its platform objects must outlive every callback.
DriverModule::~DriverModule() = default;

std::string DriverModule::DefaultPath() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path("libFZ1.so") : self.parent_path() / "libFZ1.so").string();
}

}  // namespace cli
