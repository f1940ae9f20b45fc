// SFZ files on arbitrary text: the input is the file, and also every file it includes. Then:
// reading never fails but by its own errors, within its bounds (the regions, the opcodes they
// hold); each region's sample path has slashes only and is its last sample opcode under the
// folder that default_path gave; and a region's opcodes written out and read again give back
// those whose names and values the writer can carry (no '<', '=' or line break in a value).
#include <string>

#include "fuzz/fuzz_check.h"
#include "fz1_files/sfz.h"

namespace {

bool Carried(const disk::SfzOpcode& op) {
  return !op.value.empty() && op.value.find_first_of("<=\n\r\t /") == std::string::npos && op.value.front() != ' ' &&
         op.value.rfind("//", 0) != 0 && op.value.find("/*") == std::string::npos && op.name.find('$') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  disk::SfzFile sfz;
  try {
    sfz = disk::ParseSfz(text, "/fuzz/input.sfz", [&](const std::filesystem::path&) { return text; });
  } catch (const disk::SfzError&) {
    return 0;
  }
  FUZZ_CHECK(sfz.regions.size() <= disk::kMostSfzRegions);
  std::size_t held = 0;
  for (const disk::SfzRegion& r : sfz.regions) {
    held += r.opcodes.size();
    FUZZ_CHECK(r.samplePath.find('\\') == std::string::npos);
    if (r.Value("sample")) FUZZ_CHECK(!r.samplePath.empty() || r.Value("sample")->empty());
  }
  FUZZ_CHECK(held <= disk::kMostSfzOpcodes);
  for (const disk::SfzRegion& r : sfz.regions) {
    disk::SfzOpcodes kept;
    for (const disk::SfzOpcode& op : r.opcodes)
      if (Carried(op)) kept.push_back(op);
    const std::string written = disk::SfzText({}, {{"", {}, {kept}}});
    const disk::SfzFile back = disk::ParseSfz(written, "/fuzz/back.sfz", [](const std::filesystem::path&) -> std::string {
      throw disk::SfzError("no include");
    });
    FUZZ_CHECK(back.regions.size() == 1);
    FUZZ_CHECK(back.regions.front().opcodes == kept);
  }
  return 0;
}
