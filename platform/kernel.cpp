#include "platform/kernel.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// One entry a registered module: the loader's base address identifies it, the handle is
// its index in the table plus a bias, so 0 never names a module.
struct Module {
  const void* base;
  std::string unixPath;
  std::string shownFolder;  // empty: shown where it is
};

constexpr HINSTANCE kFirstHandle = 0x0100;

struct ModuleTable {
  std::mutex lock;
  std::vector<Module> modules;
};

ModuleTable& Modules() {
  static ModuleTable* table = new ModuleTable;
  return *table;
}

// Caller holds the table's lock.
Module* Find(ModuleTable& t, HINSTANCE module) {
  if (module < kFirstHandle) return nullptr;
  std::size_t index = module - kFirstHandle;
  return index < t.modules.size() ? &t.modules[index] : nullptr;
}

// An absolute path without ".", ".." or a trailing separator, so that folders compare as
// texts.
std::string NormalFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  std::string normal = absolute.lexically_normal().string();
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string ExecutablePath() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

}  // namespace

HINSTANCE RegisterModule(const void* anchor) {
  Dl_info info{};
  const void* base = anchor;
  std::string path;
  if (anchor != nullptr && dladdr(anchor, &info) != 0) {
    base = info.dli_fbase;
    // The main program may be reported with an empty or relative name.
    path = info.dli_fname != nullptr ? info.dli_fname : "";
    if (path.empty()) path = ExecutablePath();
  }
  if (!path.empty()) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (!ec) path = absolute.lexically_normal().string();
  }

  ModuleTable& t = Modules();
  std::lock_guard guard(t.lock);
  for (std::size_t i = 0; i < t.modules.size(); ++i) {
    if (t.modules[i].base == base) return static_cast<HINSTANCE>(kFirstHandle + i);
  }
  if (t.modules.size() >= 0xFFFFu - kFirstHandle) return 0;  // error: table full
  t.modules.push_back({base, std::move(path), {}});
  return static_cast<HINSTANCE>(kFirstHandle + t.modules.size() - 1);
}

std::string ModuleFileName(HINSTANCE module) {
  std::string unixPath;
  {
    ModuleTable& t = Modules();
    std::lock_guard guard(t.lock);
    const Module* m = Find(t, module);
    if (m == nullptr || m->unixPath.empty()) return {};
    unixPath = m->shownFolder.empty()
                   ? m->unixPath
                   : m->shownFolder + "/" + std::filesystem::path(m->unixPath).filename().string();
  }
  return UnixToDosPath(unixPath);
}

int GetModuleFileName(HINSTANCE module, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;  // error
  std::string name = ModuleFileName(module);
  std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

void ShowModuleInFolder(HINSTANCE module, std::string unixFolder) {
  std::string folder = unixFolder.empty() ? std::string() : NormalFolder(unixFolder);
  ModuleTable& t = Modules();
  std::lock_guard guard(t.lock);
  if (Module* m = Find(t, module)) m->shownFolder = std::move(folder);
}

bool IsShownModuleFolder(std::string_view unixFolder) {
  if (unixFolder.empty()) return false;
  std::string folder = NormalFolder(std::string(unixFolder));
  ModuleTable& t = Modules();
  std::lock_guard guard(t.lock);
  return std::any_of(t.modules.begin(), t.modules.end(),
                     [&](const Module& m) { return !m.shownFolder.empty() && m.shownFolder == folder; });
}

void SetModuleFileNameForTesting(HINSTANCE module, std::string unixPath) {
  ModuleTable& t = Modules();
  std::lock_guard guard(t.lock);
  if (Module* m = Find(t, module)) m->unixPath = std::move(unixPath);
}

// The character that no DOS name holds, which carries the two that a Unix name may hold
// and a DOS path would take otherwise: "|b" a backslash (a separator on Z:), "||" itself.
// Neither code holds a separator, so the driver's own cutting at the last backslash still
// finds the folder.
constexpr char kEscape = '|';
constexpr char kEscapedBackslash = 'b';

// Runs of separators become one; a trailing separator is dropped except at the root.
std::string UnixToDosPath(std::string_view unixPath) {
  std::string path(unixPath.substr(0, unixPath.find('\0')));
  if (path.empty() || path.front() != '/') {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path.empty() ? "." : path, ec);
    if (!ec) path = absolute.lexically_normal().string();
  }
  std::string dos = "Z:";
  for (char c : path) {
    if (c == '/') {
      if (dos.back() != '\\') dos += '\\';
    } else if (c == '\\') {
      dos += {kEscape, kEscapedBackslash};
    } else if (c == kEscape) {
      dos += {kEscape, kEscape};
    } else {
      dos += c;
    }
  }
  if (dos.size() > 3 && dos.back() == '\\') dos.pop_back();
  if (dos.size() == 2) dos += '\\';
  return dos;
}

// Both "\" and "/" separate. The components "." and ".." are resolved here, without
// looking at the file system, and ".." never climbs above the root: the result is always
// an absolute path in the Unix file system and nothing else (no shell, no patterns).
std::string DosToUnixPath(std::string_view dosPath) {
  std::string_view path = dosPath.substr(0, dosPath.find('\0'));
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);  // any drive: the root of Z:

  std::vector<std::string> parts;
  while (!path.empty()) {
    std::size_t end = path.find_first_of("\\/");
    std::string_view part = path.substr(0, end);
    path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    std::string name;
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (part[i] == kEscape && i + 1 < part.size() && (part[i + 1] == kEscape || part[i + 1] == kEscapedBackslash)) {
        name += part[++i] == kEscape ? kEscape : '\\';
      } else {
        name += part[i];
      }
    }
    parts.push_back(std::move(name));
  }
  if (parts.empty()) return "/";
  std::string unix;
  for (const std::string& part : parts) {
    unix += '/';
    unix += part;
  }
  return unix;
}

}  // namespace platform
