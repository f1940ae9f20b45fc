#include "driver/module_description.h"

#include <string_view>

namespace driver {

// Kept by the compiler and the linker though nothing reads it at run time; not exported
// (FZ1.map exports CALLSAMPDLL alone).
[[gnu::used, gnu::section(".fz1.description")]] constexpr char kDescriptionInModule[] =
    "Casio FZ-1 Sampler Driver 1.05";

static_assert(std::string_view(kDescriptionInModule) == kModuleDescription);
static_assert(std::string_view(".fz1.description") == kModuleDescriptionSection);

}  // namespace driver
