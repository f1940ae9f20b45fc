// The driver module's description, read from the module's file: the text in its ELF section
// driver::kModuleDescriptionSection (driver/module_description.h). The module is not loaded.
#pragma once

#include <string>

#include "jobs/job_error.h"

namespace jobs {

// Throws JobError (unusable) "cannot read <path>: <reason>" when the file cannot be read, is
// no ELF file, or has no such section.
std::string ReadModuleDescription(const std::string& modulePath);

}  // namespace jobs
