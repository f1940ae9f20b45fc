#include "jobs/driver_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "jobs/job_error.h"
#include "platform/kernel.h"
#include "platform/user_folders.h"

namespace jobs {

namespace fs = std::filesystem;

namespace {

constexpr const char* kModuleName = "libFZ1.so";

fs::path ProgramFolder() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path(error) : self.parent_path();
}

}  // namespace

std::string UserConfigFolder() { return (fs::path(platform::UserConfigHome()) / "fz1").string(); }

DriverChoice ChooseDriver(const std::optional<std::string>& driverOption) {
  if (driverOption) return {*driverOption, {}};
  const fs::path program = ProgramFolder();
  std::error_code error;
  if (fs::exists(program / kModuleName, error)) {
    bool writable = ::access(program.c_str(), W_OK) == 0;
    return {(program / kModuleName).string(), writable ? std::string() : UserConfigFolder()};
  }
  return {(program / FZ1_DRIVER_DIR_FROM_PROGRAM / kModuleName).lexically_normal().string(), UserConfigFolder()};
}

std::string SettingsFile(const DriverChoice& choice) {
  fs::path folder = choice.settingsFolder.empty() ? fs::absolute(choice.path).parent_path()
                                                  : fs::path(choice.settingsFolder);
  return (folder.lexically_normal() / "QZ.INI").string();
}

DriverModule::DriverModule(const DriverChoice& choice) : path_(choice.path) {
  // RTLD_NOW: every import, CALLWAVEMME above all, is resolved against this program now,
  // not halfway through a transfer.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw JobError(JobError::Kind::kFailed, "cannot load " + path_ + ": " + dlerror());
  entry_ = reinterpret_cast<void (*)(std::uint32_t)>(dlsym(handle_, "CALLSAMPDLL"));
  if (entry_ == nullptr) {
    dlclose(handle_);
    throw JobError(JobError::Kind::kFailed, "cannot load " + path_ + ": it exports no CALLSAMPDLL");
  }
  if (!choice.settingsFolder.empty()) {
    // The same handle as the driver's own start-up registered: one module, one handle.
    platform::ShowModuleInFolder(platform::RegisterModule(reinterpret_cast<const void*>(entry_)),
                                 choice.settingsFolder);
  }
}

// The module stays loaded until the process ends: nothing of the driver's own runs at
// unload, and its platform objects must outlive every callback.
DriverModule::~DriverModule() = default;

}  // namespace jobs
