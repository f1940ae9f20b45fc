/*
 * Looks through the words of a command line for mistakes that can be explained better than by a
 * general parser. CommandLineMistake walks down the tree of commands word by word, and a word that
 * names no command there goes to UnknownCommand, which asks Nearest for likely names. Words that
 * are neither commands nor options are collected, and only after the walk are they searched for a
 * voice number standing in a file's place. DiskGivenToSend is a separate check that judges a file
 * by its extension, size and first four bytes.
 */
#include "cli/command_mistakes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "fz1_files/layout.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// Edits from one word to the other: a letter put in, left out, changed, or two neighbours
// swapped ("sned" is one from "send").
std::size_t Edits(const std::string& a, const std::string& b) {
  // d[i][j] holds the edits between the first i letters of a and the first j of b. Row and column
  // 0 stand for an empty beginning, which takes as many edits as the other has letters.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap costs one edit on top of the state before both letters. For "sned" and "send", i =
      // j = 3 takes d[1][1] + 1 = 1, where changing both letters would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

std::string Lower(std::string s) {
  // The character goes in as unsigned, since tolower is undefined for negative values other than
  // EOF.
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool IsNumber(const std::string& word) {
  return !word.empty() && std::ranges::all_of(word, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The commands nearest the word: one or two edits away (one for a word of three letters or
// fewer), or begun by it; the nearest only.
std::vector<std::string> Nearest(const std::string& typed, const std::vector<std::string>& names) {
  // Only the typed word is lowered, so "SEND" matches "send" with 0 edits; the names are compared
  // as they stand.
  const std::string word = Lower(typed);
  const std::size_t most = word.size() <= 3 ? 1 : 2;
  std::vector<std::string> nearest;
  // Starts one past the limit, so the first name within it is taken. A closer name then clears the
  // list, and an equally close one joins it.
  std::size_t best = most + 1;
  for (const std::string& name : names) {
    std::size_t edits = Edits(word, name);
    // A beginning counts as one edit at most: "rest" is three letters short of "restore", over the
    // limit of 2, yet is still suggested. A single letter is too little for this.
    if (word.size() >= 2 && name.rfind(word, 0) == 0) edits = std::min<std::size_t>(edits, 1);
    if (edits > most || edits > best) continue;
    if (edits < best) nearest.clear();
    best = edits;
    nearest.push_back(name);
  }
  return nearest;
}

std::string UnknownCommand(const std::string& path, const std::string& typed, const std::vector<std::string>& names) {
  const std::vector<std::string> nearest = Nearest(typed, names);
  std::string text = "unknown command '" + path + typed + "'";
  if (!nearest.empty()) {
    text += " (did you mean ";
    // Two names are joined as 'a' or 'b', three as 'a', 'b' or 'c', each with the commands before
    // it so that it can be typed as shown.
    for (std::size_t i = 0; i < nearest.size(); ++i)
      text += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + ("'" + path + nearest[i] + "'");
    return text + "?)";
  }
  text += "; the commands are ";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ", ") + names[i];
  return text + " (fz1 --help says what each does)";
}

}  // namespace

std::optional<std::string> CommandLineMistake(const CLI::App& app, const std::vector<std::string>& words) {
  for (const std::string& w : words)
    if (w == "-h" || w == "--help" || w == "--version") return std::nullopt;
  const CLI::App* command = &app;
  std::string path;  // the commands named so far, each followed by a space: "disk "
  std::vector<std::string> positionals;
  bool givesVoice = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--") {
      positionals.insert(positionals.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
      break;
    }
    // A lone "-" is not treated as an option and goes on as an ordinary word.
    if (w.size() > 1 && w[0] == '-') {
      const std::string name = w.substr(0, w.find('='));
      givesVoice = givesVoice || name == "--voice";
      const CLI::Option* option = command->get_option_no_throw(name);
      // Steps over the value, so that the 3 of "--voice 3" is not collected as a misplaced voice
      // number. "--voice=3" carries its value in the same word, and an option unknown to this
      // command skips nothing.
      if (option != nullptr && option->get_items_expected_max() > 0 && w.find('=') == std::string::npos) ++i;  // its value
      continue;
    }
    // The filter that accepts everything makes CLI11 list all the sub-commands; without one it
    // lists only those already parsed, and nothing has been parsed yet.
    const std::vector<const CLI::App*> subcommands = command->get_subcommands([](const CLI::App*) { return true; });
    if (!subcommands.empty() && positionals.empty()) {
      const auto named = std::ranges::find_if(subcommands, [&](const CLI::App* c) { return c->get_name() == w; });
      if (named == subcommands.end()) {
        std::vector<std::string> names;
        for (const CLI::App* c : subcommands) names.push_back(c->get_name());
        return UnknownCommand(path, w, names);
      }
      command = *named;
      path += w + " ";
      continue;
    }
    positionals.push_back(w);
  }

  // A voice number where a receive or a send takes its file: with the file beside it, or
  // alone with no --voice and no file of that name.
  const std::string name = command->get_name();
  if (name != "receive" && name != "send") return std::nullopt;
  const auto number = std::ranges::find_if(positionals, IsNumber);
  if (number == positionals.end()) return std::nullopt;
  std::error_code ec;
  // A number standing alone may be meant as a file name: with --voice also given, or with a file
  // of that name present, it is accepted. Beside another positional it is always reported.
  if (positionals.size() == 1 && (givesVoice || fs::exists(*number, ec))) return std::nullopt;
  const auto file = std::ranges::find_if(positionals, [](const std::string& w) { return !IsNumber(w); });
  // "receive 3 out.wav" yields the example "fz1 receive out.wav --voice 3"; when there is no word
  // but numbers, a placeholder name stands in.
  const std::string example = file != positionals.end() ? *file : name == "receive" ? "OUT.wav" : "IN.wav";
  return name + ": " + *number + " is no file but a voice number: give it as --voice " + *number + " (fz1 " + name + " " +
         example + " --voice " + *number + ")";
}

std::optional<std::string> DiskGivenToSend(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  const std::string extension = Lower(fs::path(path).extension().string());
  bool disk = extension == ".img" || extension == ".fzf";
  // The extension alone is enough; any other name needs the exact size of an image. A sound file
  // that happens to have that size is let through by its opening letters. If the size cannot be
  // read, the error value does not match and the file is not taken for a disk.
  if (!disk && fs::file_size(path, ec) == disk::kImageBytes) {
    char head[4] = {};
    std::ifstream(path, std::ios::binary).read(head, sizeof head);
    const std::string magic(head, sizeof head);
    disk = magic != "RIFF" && magic != "FORM" && magic != "fLaC" && magic != "OggS";
  }
  if (!disk) return std::nullopt;
  return "cannot send " + path + ": it is an FZ-1 disk image or full dump, not a wave; fz1 restore " + path +
         " sends its voices into FZ-1 voices 1, 2, ..., and fz1 disk get " + path +
         " writes them out as WAV files (each of which fz1 send takes)";
}

}  // namespace cli
