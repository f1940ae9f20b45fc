#include "cli/session.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/profile.h"

namespace cli {

std::unique_ptr<jobs::DriverSession> StartSession(const jobs::PortOptions& ports, jobs::BankHeld held) {
  // The driver keeps its settings without a word when they cannot be written; fz1 says so.
  platform::SetProfileWriteFailureNotice([](const std::string& path, const std::string& reason) {
    std::cerr << "fz1: warning: the settings are not saved: cannot write " << path << ": " << reason << "\n";
  });
  jobs::SessionReports reports;
  // Written whole, so that a trace line from the MIDI thread is not cut by another.
  reports.traced = [](const std::string& line) {
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
  };
  reports.builtInProblem = [](const std::string& problem) { std::cerr << "fz1: virtual FZ-1: " << problem << "\n"; };
  return std::make_unique<jobs::DriverSession>(ports, std::move(reports), held);
}

}  // namespace cli
