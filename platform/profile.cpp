#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "platform/kernel.h"
#include "platform/user_folders.h"

namespace platform {

namespace {

// One line of the text with its own ending ("", "\n" or "\r\n"), and what it says.
//   [Section]        a section header: name between "[" and "]" (or the line's end)
//   ; comment        kept, never a key
//   key = value      a key line: key before the first "=", value after it
struct Line {
  std::string_view text;   // without its ending
  std::string_view ending;
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;   // section name or key, trimmed
  std::string_view value;  // trimmed
};

std::string_view Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::size_t length = nl == std::string_view::npos ? text.size() : nl + 1;
    Line line;
    line.text = text.substr(0, length);
    line.ending = std::string_view();
    if (!line.text.empty() && line.text.back() == '\n') {
      std::size_t cut = line.text.size() >= 2 && line.text[line.text.size() - 2] == '\r' ? 2 : 1;
      line.ending = line.text.substr(line.text.size() - cut);
      line.text.remove_suffix(cut);
    }
    text.remove_prefix(length);

    // A last line may end in the CR of a CRLF cut short: it reads as that ending, so the line
    // feed added after it when a key is appended does not change what the line says.
    std::string_view said = line.text;
    if (line.ending.empty() && !said.empty() && said.back() == '\r') said.remove_suffix(1);
    std::string_view t = Trim(said);
    if (!t.empty() && t.front() == '[') {
      line.kind = Line::kSection;
      std::string_view inner = t.substr(1);
      line.name = Trim(inner.substr(0, inner.find(']')));
    } else if (!t.empty() && t.front() != ';' && t.find('=') != std::string_view::npos) {
      line.kind = Line::kKey;
      std::size_t eq = t.find('=');
      line.name = Trim(t.substr(0, eq));
      line.value = Trim(t.substr(eq + 1));
    }
    lines.push_back(line);
  }
  return lines;
}

// The lines [begin, end) of the first section with that name; begin is its header.
struct SectionRange {
  std::size_t begin;
  std::size_t end;
};

std::optional<SectionRange> FindSection(const std::vector<Line>& lines, std::string_view section) {
  section = Trim(section);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != Line::kSection || !SameName(lines[i].name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != Line::kSection) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

enum class ReadResult { kRead, kMissing, kFailed };

ReadResult ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    bool exists = std::filesystem::exists(path, ec);
    return !exists && !ec ? ReadResult::kMissing : ReadResult::kFailed;
  }
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return ReadResult::kFailed;
  text = s.str();
  return ReadResult::kRead;
}

// Writes a temporary file beside `path` and renames it over `path`, so the old file stays
// whole until the new one is complete. An existing file keeps its permission bits.
bool ReplaceFile(const std::string& path, std::string_view text) {
  static std::atomic<unsigned> counter{0};
  std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." +
                     std::to_string(counter.fetch_add(1));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// A file the write must leave alone. The replacement is renamed over the old file, which
// the directory's permissions allow whatever the file's, so the file's own are checked.
bool IsReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;  // no file yet: it is made
  return ::access(path.c_str(), W_OK) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The file that a write replaces: a symbolic link's target, so the link stays a link.
std::string WriteTarget(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  std::filesystem::path target = std::filesystem::canonical(path, ec);
  return ec ? path : target.string();
}

// A module shown in a folder of the user's (kernel.h) finds that folder missing until its
// first write makes it, and any missing folder above it, private to the user as a settings
// folder is; but never the home folder or one above it (HOME=/nonexistent): nothing is made
// where the user has no home. Any other missing folder stays missing and the write fails.
void MakeShownModuleFolder(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!IsShownModuleFolder(folder.string())) return;
  const std::string home = std::filesystem::path(HomeFolder()).lexically_normal().string();
  std::filesystem::path made;
  for (const std::filesystem::path& part : folder) {
    made /= part;
    const std::string at = made.lexically_normal().string();
    const bool homeOrAbove = home == at || home.starts_with(at.ends_with('/') ? at : at + "/");
    if (homeOrAbove && ::access(made.c_str(), F_OK) != 0) return;  // the write then fails
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view iniText, std::string_view section,
                                            std::string_view key) {
  std::vector<Line> lines = SplitLines(iniText);
  std::optional<SectionRange> range = FindSection(lines, section);
  if (!range) return std::nullopt;
  key = Trim(key);
  for (std::size_t i = range->begin + 1; i < range->end; ++i) {
    if (lines[i].kind == Line::kKey && SameName(lines[i].name, key)) {
      return std::string(lines[i].value);
    }
  }
  return std::nullopt;
}

std::uint16_t ProfileIntFromValue(std::string_view value) {
  std::uint16_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') break;
    n = static_cast<std::uint16_t>(n * 10u + static_cast<unsigned>(c - '0'));
  }
  return n;
}

std::string SetProfileValue(std::string_view iniText, std::string_view section,
                            std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  std::vector<Line> lines = SplitLines(iniText);
  std::string_view eol = "\n";
  for (const Line& line : lines) {
    if (!line.ending.empty()) {
      eol = line.ending;
      break;
    }
  }

  // Ends a last line that has no ending before more is appended. A line cut after the CR of
  // a CRLF gets its LF alone, so that it keeps reading as it did (see SplitLines).
  auto endLine = [&](const Line& line, std::string& out) {
    if (!line.ending.empty()) return;
    out += !line.text.empty() && line.text.back() == '\r' ? std::string_view("\n") : eol;
  };
  auto join = [&](std::size_t from, std::size_t to, std::string& out) {
    for (std::size_t i = from; i < to; ++i) {
      out += lines[i].text;
      out += lines[i].ending;
    }
  };
  std::string out;
  out.reserve(iniText.size() + section.size() + key.size() + value.size() + 8);

  std::optional<SectionRange> range = FindSection(lines, section);
  if (!range) {
    out.assign(iniText);
    if (!out.empty()) endLine(lines.back(), out);
    if (!out.empty() && !Trim(lines.back().text).empty()) out += eol;
    out.append("[").append(section).append("]").append(eol);
    out.append(key).append("=").append(value).append(eol);
    return out;
  }

  for (std::size_t i = range->begin + 1; i < range->end; ++i) {
    if (lines[i].kind != Line::kKey || !SameName(lines[i].name, key)) continue;
    join(0, i, out);
    out.append(lines[i].name).append("=").append(value).append(lines[i].ending);
    join(i + 1, lines.size(), out);
    return out;
  }

  std::size_t after = range->begin;  // the new key follows the section's last key
  for (std::size_t i = range->begin + 1; i < range->end; ++i) {
    if (lines[i].kind == Line::kKey) after = i;
  }
  join(0, after + 1, out);
  endLine(lines[after], out);
  out.append(key).append("=").append(value).append(eol);
  join(after + 1, lines.size(), out);
  return out;
}

bool IsWritableProfileEntry(std::string_view section, std::string_view key,
                            std::string_view value) {
  auto breaksLine = [](std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  };
  if (breaksLine(section) || breaksLine(key) || breaksLine(value)) return false;
  section = Trim(section);
  key = Trim(key);
  if (section.empty() || section.find(']') != std::string_view::npos) return false;
  if (key.empty() || key.find('=') != std::string_view::npos) return false;
  return key.front() != ';' && key.front() != '[';
}

namespace {

// The value of the key in the file, or nothing when the file cannot be read or holds no such key.
std::optional<std::string> ProfileValueInFile(std::string_view section, std::string_view key,
                                              std::string_view fileName) {
  std::string text;
  if (ReadWholeFile(DosToUnixPath(fileName), text) != ReadResult::kRead) return std::nullopt;
  return FindProfileValue(text, section, key);
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view fileName) {
  return ProfileValueInFile(section, key, fileName).value_or(std::string(defaultValue));
}

std::uint16_t GetPrivateProfileInt(std::string_view section, std::string_view key,
                                   int defaultValue, std::string_view fileName) {
  std::optional<std::string> value = ProfileValueInFile(section, key, fileName);
  return value ? ProfileIntFromValue(*value) : static_cast<std::uint16_t>(defaultValue);
}

namespace {

std::mutex writeFailureLock;
ProfileWriteFailure writeFailureNotice;
std::set<std::string> writeFailuresTold;

bool WriteFailed(const std::string& path, int error) {
  ProfileWriteFailure notice;
  {
    std::lock_guard lock(writeFailureLock);
    if (!writeFailureNotice || !writeFailuresTold.insert(path).second) return false;
    notice = writeFailureNotice;
  }
  notice(path, std::strerror(error));
  return false;
}

}  // namespace

void SetProfileWriteFailureNotice(ProfileWriteFailure notice) {
  std::lock_guard lock(writeFailureLock);
  writeFailureNotice = std::move(notice);
  writeFailuresTold.clear();
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view fileName) {
  if (!IsWritableProfileEntry(section, key, value)) return false;  // error
  std::string path = WriteTarget(DosToUnixPath(fileName));
  MakeShownModuleFolder(path);
  if (IsReadOnly(path)) return false;  // error: the user may not write it
  std::string text;
  errno = 0;
  if (ReadWholeFile(path, text) == ReadResult::kFailed) return WriteFailed(path, errno ? errno : EIO);  // keep the file
  const std::string updated = SetProfileValue(text, section, key, value);
  // A file that holds the value already is not written again (a host writes the same
  // settings at every confirmed dialog: one disk write less each).
  if (updated == text) return true;
  errno = 0;
  return ReplaceFile(path, updated) || WriteFailed(path, errno ? errno : EIO);
}

}  // namespace platform
