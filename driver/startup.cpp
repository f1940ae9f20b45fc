// Library start-up, run once before the first call: by the loader through the shared
// object's constructor, or by a static test program through LibraryStartup().
#include <mutex>

#include "driver/application.h"
#include "driver/state.h"
#include "platform/resources.h"
#include "platform/user.h"
#include "resources/strings.h"

namespace driver {

namespace {

// DriverInfo, byte for byte (the host gives the fields their meaning).
struct InfoField {
  std::uint32_t at;
  std::uint8_t width;  // bytes
  std::uint32_t value;
};
constexpr InfoField kDriverInfoFields[] = {
    {4, 1, 8},  {5, 2, 2},  {7, 2, 0},  {9, 4, 0},  {13, 2, 0}, {15, 2, 16}, {17, 4, 44100},
    {21, 1, 2}, {22, 2, 1}, {24, 2, 1}, {26, 1, 2}, {27, 1, 0}, {28, 1, 1},  {29, 1, 1},
    {30, 1, 1}, {31, 1, 1},
};
constexpr char kVersion[] = "1.0";
constexpr char kStatusMessageName[] = "Halvern Status Message";

void FillDriverInfo(DriverState& s) {
  FarPtr info = s.DriverInfo();
  for (const InfoField& f : kDriverInfoFields) {
    switch (f.width) {
      case 1: platform::WriteU8(info, f.at, static_cast<std::uint8_t>(f.value)); break;
      case 2: platform::WriteU16(info, f.at, static_cast<std::uint16_t>(f.value)); break;
      default: platform::WriteU32(info, f.at, f.value); break;
    }
  }
  // The version text: a length byte, then the characters; the rest of its 128 bytes is zero.
  FarPtr version = s.VersionText();
  platform::FillBytes(version, 0, 128, 0);
  platform::WriteU8(version, 0, sizeof kVersion - 1);
  platform::WriteCString(version, 1, kVersion, 127);
  platform::WriteFarPtr(info, driver_info::kVersionText, version);
}

void Startup() {
  DriverState& s = State();
  // 1. The run time: the data segment and its local heap; the module and its resources.
  s.module = platform::RegisterModule(reinterpret_cast<const void*>(&LibraryStartup));
  platform::RegisterStringTable(s.module, {resources::kStringTable, resources::kStringTableSize});
  s.dataSegment = std::make_unique<platform::DataSegment>(ds::kSize, ds::kHeapStart);
  s.summaryText = s.dataSegment->At(s.dataSegment->LocalAlloc(platform::LMEM_ZEROINIT, kTextSize));
  s.detailText = s.dataSegment->At(s.dataSegment->LocalAlloc(platform::LMEM_ZEROINIT, kTextSize));
  // 3. The dialog factors from the system's dialog base units, and the status message.
  platform::DWORD units = platform::GetDialogBaseUnits();
  s.dialogFactorX = platform::Real48::FromInt(platform::LOWORD(units)) / platform::Real48::FromInt(8);
  s.dialogFactorY = platform::Real48::FromInt(platform::HIWORD(units)) / platform::Real48::FromInt(16);
  s.statusMessage = platform::RegisterWindowMessage(kStatusMessageName);
  // 4. DriverInfo and the version text.
  FillDriverInfo(s);
  // 5. Per-slot state, and the rest of what a transfer changes.
  s.ForgetTransfers();
  // 2 and 6. The dialogs' resources and custom controls, and the application object.
  StartUserInterface(s.module);
}

}  // namespace

void LibraryStartup() {
  static std::once_flag once;
  std::call_once(once, Startup);
}

}  // namespace driver

// Run by the dynamic loader when libFZ1.so is loaded (and before main in a program that
// links the static driver); CALLSAMPDLL makes sure it ran in any case.
__attribute__((constructor)) static void RunLibraryStartup() { driver::LibraryStartup(); }
