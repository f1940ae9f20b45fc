// What the dialog tests share: the driver started, a clean window table, the host with an
// empty slot table and its window as hostWindow, the settings file in a folder of the
// test's own, and a scripted frontend in charge.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "driver/state.h"
#include "hostapp/host.h"
#include "jobs/scripted.h"
#include "platform/kernel.h"
#include "platform/profile.h"
#include "platform/user.h"
#include "tests/support/scratch_directory.h"

namespace ui_test {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver::LibraryStartup();
    platform::ResetWindowsForTesting();
    hostapp::TheHost().Reset();
    driver::DriverState& s = driver::State();
    s.hostWindow = hostapp::TheHost().Window().Handle();
    s.slots = {};
    s.currentSlot = 0;
    platform::SetModuleFileNameForTesting(s.module, (folder_ / "libFZ1.so").string());
    previous_ = platform::SetFrontend(&frontend);
  }
  void TearDown() override {
    platform::SetFrontend(previous_);
    platform::ResetWindowsForTesting();
  }

  std::filesystem::path SettingsFile() const { return folder_ / "QZ.INI"; }
  // The file's text, or nullopt when there is none.
  std::optional<std::string> SettingsText() const {
    std::ifstream in(SettingsFile(), std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::optional<std::string> Setting(const char* key) const {
    std::optional<std::string> text = SettingsText();
    if (!text) return std::nullopt;
    return platform::FindProfileValue(*text, "Wavoria", key);
  }
  void WriteSettings(const std::string& text) const { std::ofstream(SettingsFile(), std::ios::binary) << text; }

  static hostapp::Wave WaveOf(int channels) {
    hostapp::Wave w;
    w.channels = channels;
    w.data.assign(64 * channels * 2, 0);
    return w;
  }

  jobs::ScriptedFrontend frontend;

 private:
  tests::ScratchDirectory scratch_{"fz1-ui"};
  const std::filesystem::path folder_ = scratch_.path();
  platform::Frontend* previous_ = nullptr;
};

}  // namespace ui_test
