// The module's description, as its module definition states it. libFZ1.so carries it in a
// section of its own, where a standard tool reads it from the file
// (`readelf -p .fz1.description libFZ1.so`, or `strings`), and so does `fz1 --version`,
// without loading the module.
#pragma once

namespace driver {

inline constexpr char kModuleDescriptionSection[] = ".fz1.description";
inline constexpr char kModuleDescription[] = "Casio FZ-1 Sampler Driver 1.05";

}  // namespace driver
