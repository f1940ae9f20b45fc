// The driver module as the host loads it, and where it keeps its settings file QZ.INI:
//   --driver PATH                  that copy, QZ.INI beside it
//   libFZ1.so beside the program   a build folder: QZ.INI beside it, unless the folder is
//                                  not the user's to write
//   the installed module           <program>/../lib/fz1/libFZ1.so (however the prefix was
//                                  moved): QZ.INI in the user's config folder
// A driver kept elsewhere is shown in the user's config folder by the platform (kernel.h:
// ShowModuleInFolder), so the driver, which keeps QZ.INI beside its own module, keeps it
// there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace jobs {

struct DriverChoice {
  std::string path;
  std::string settingsFolder;  // empty: QZ.INI beside the module
};

// The module to load: the one named with --driver, else the one beside the program, else
// the installed one.
DriverChoice ChooseDriver(const std::optional<std::string>& driverOption);

// $XDG_CONFIG_HOME/fz1 when that is an absolute path, else ~/.config/fz1 (platform/user_folders.h).
std::string UserConfigFolder();

// The settings file that the driver of this choice reads and writes.
std::string SettingsFile(const DriverChoice& choice);

class DriverModule {
 public:
  // Loads the module; throws JobError (failed) "cannot load <path>: <reason>".
  explicit DriverModule(const DriverChoice& choice);
  ~DriverModule();
  DriverModule(const DriverModule&) = delete;
  DriverModule& operator=(const DriverModule&) = delete;

  // CALLSAMPDLL with a far pointer to a SampRequest.
  void Call(std::uint32_t request) const { entry_(request); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
  void (*entry_)(std::uint32_t) = nullptr;
};

}  // namespace jobs
