#include "desktop/chooser_places.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/user_folders.h"

namespace desktop {

namespace fs = std::filesystem;

namespace {

// The keys of the file, one a line: "waves=PATH", "banks=PATH".
constexpr const char* kKeys[] = {"waves", "banks"};

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path made = fs::absolute(path, ec);
  return ec ? path : made.lexically_normal().string();
}

// Whether the places' file may be made: never in a home folder that does not exist (the
// places then last as long as the window), as the built-in FZ-1's bank is never made there.
bool MayMake(const fs::path& file) {
  std::error_code ec;
  const fs::path home = fs::path(platform::HomeFolder()).lexically_normal();
  const fs::path relative = file.lexically_normal().lexically_relative(home);
  const bool inHome = !relative.empty() && *relative.begin() != "..";
  return !inHome || fs::is_directory(home, ec);
}

std::string WorkingFolder() {
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  return ec ? platform::HomeFolder() : here.string();
}

}  // namespace

ChooserPlaces::ChooserPlaces(fs::path file) : file_(std::move(file)) {
  std::ifstream in(file_);
  for (std::string line; std::getline(in, line);) {
    for (int k = kWaves; k <= kBanks; ++k) {
      const std::string key = std::string(kKeys[k]) + "=";
      if (line.rfind(key, 0) == 0 && line.size() > key.size() && line[key.size()] == '/') last_[k] = line.substr(key.size());
    }
  }
}

fs::path ChooserPlaces::DefaultFile() { return fs::path(platform::UserStateHome()) / "fz1" / "chooser-places"; }

std::string ChooserPlaces::StartFolder(Kind kind) const {
  // The folder that holds what was chosen last, while it is there.
  std::error_code ec;
  for (fs::path folder = fs::path(last_[kind]).parent_path(); !last_[kind].empty() && !folder.empty();
       folder = folder.parent_path()) {
    if (fs::is_directory(folder, ec)) return folder.string();
    if (folder == folder.root_path()) break;
  }
  return WorkingFolder();
}

void ChooserPlaces::Chosen(Kind kind, const std::string& path) {
  if (path.empty()) return;
  last_[kind] = Absolute(path);
  if (!MayMake(file_)) return;
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  const fs::path made = file_.string() + ".new";
  {
    std::ofstream out(made, std::ios::trunc);
    for (int k = kWaves; k <= kBanks; ++k) {
      if (!last_[k].empty() && last_[k].find('\n') == std::string::npos) out << kKeys[k] << "=" << last_[k] << "\n";
    }
    if (!out.flush()) {
      fs::remove(made, ec);
      return;
    }
  }
  fs::rename(made, file_, ec);
  if (ec) fs::remove(made, ec);
}

SaveProposal ProposeSave(const std::string& file, const std::string& waveName, int slot, const std::string& otherwise) {
  if (!file.empty()) {
    const fs::path at = Absolute(file);
    return {at.parent_path().string(), at.filename().string()};
  }
  std::string name = waveName.empty() ? "slot" + std::to_string(slot + 1) : waveName;
  for (char& c : name) {
    if (c == '/') c = '_';  // a name, not a path
  }
  return {otherwise, name + ".wav"};
}

}  // namespace desktop
