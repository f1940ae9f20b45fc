/*
 * Prints the program's version, the driver module picked when none is named, that module's
 * description and its settings file, one per line on standard output, then returns kExitDone.
 */
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "jobs/driver_module.h"
#include "jobs/module_description.h"

namespace cli {

int ShowVersion() {
  const jobs::DriverChoice driver = jobs::ChooseDriver(std::nullopt);
  const std::string& module = driver.path;
  std::cout << "fz1 " << FZ1_VERSION << "\n"
            << "driver module: " << module << "\n";
  const std::string description = jobs::ReadModuleDescription(module);
  std::cout << "module description: " << description << "\n"
            << "settings file: " << jobs::SettingsFile(driver) << "\n";
  return kExitDone;
}

}  // namespace cli
