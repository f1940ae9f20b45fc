// The host's entry is exported from the program: a module loaded with dlopen reaches the
// same host that the program itself holds.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "host/records.h"
#include "hostapp/host.h"

namespace hostapp {
namespace {

TEST(EntryExport, ALoadedModuleCallsThisHost) {
  TheHost().Reset();
  void* module = dlopen(HOSTAPP_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto call = reinterpret_cast<void (*)(std::uint32_t)>(dlsym(module, "CallHostFromModule"));
  ASSERT_NE(call, nullptr);

  platform::HGLOBAL h = platform::GlobalAlloc(platform::GHND, host::samp::kSize);
  platform::FarPtr req = platform::GlobalLock(h);
  host::SetService(req, host::kGetWaveDesc);
  host::SetSlot(req, 3);
  call(req.SegPtr());
  EXPECT_EQ(host::Result(req), kServiceDone);
  EXPECT_EQ(host::PointerC(req), TheHost().WaveDesc(3));
  EXPECT_EQ(TheHost().Services(), (std::vector<std::uint16_t>{host::kGetWaveDesc}));
  platform::GlobalUnlock(h);
  platform::GlobalFree(h);
  dlclose(module);
}

}  // namespace
}  // namespace hostapp
