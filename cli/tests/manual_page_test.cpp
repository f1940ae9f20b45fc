// The manual pages: fz1(1) describes every sub-command and option that `fz1 --help` lists,
// and man renders both pages without a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tests/command_line.h"

namespace {

namespace fs = std::filesystem;

using tests::RunLine;
const fs::path kDocs = fs::path(FZ1_SOURCE_DIR) / "docs";

// A newline at the end adds no empty last line, while a blank line in the middle is kept as an
// empty string, which ParseHelp needs to see where a part ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A string that is empty or all spaces gives an empty word. When no space follows the word, find
// returns npos and substr cuts the oversized count to the rest of the string.
std::string FirstWord(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find(' ', b) - b);
}

// The long option names in a text: "--voice", "--midi-channel".
std::set<std::string> OptionNames(const std::string& text) {
  // Capitals are not name characters, so a name ends before a placeholder or punctuation:
  // "--voice=N" gives "--voice".
  auto isNameChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
  std::set<std::string> names;
  for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    std::size_t end = at + 2;
    // A dash rule such as "----" or a bare "--" is no option name; the search goes on two
    // characters further.
    if (end >= text.size() || text[end] == '-' || !isNameChar(text[end])) continue;
    while (end < text.size() && isNameChar(text[end])) ++end;
    names.insert(text.substr(at, end - at));
    // The loop's own step adds 2, so the next search starts exactly at `end`. In "--voice N", `at`
    // is 0 and `end` is 7; `at` becomes 5 and the search resumes at 7.
    at = end - 2;
  }
  return names;
}

// What a --help text lists: its sub-commands and the long names of its options.
//   Options:
//     -h,--help                   Print this help message and exit
//     --pty Excludes: --port      ...        (only the first word names the option)
//   Subcommands:
//     receive                     receive an FZ-1 voice into a WAV file
struct HelpLists {
  std::vector<std::string> subcommands;
  std::set<std::string> options;
};

// Works line by line with `part` as its state: a heading opens a part, and an empty or unindented
// line closes it. A name counts only at an indent of two, so the wrapped lines of a description,
// indented deeper, are passed over.
HelpLists ParseHelp(const std::string& help) {
  HelpLists lists;
  enum { kNone, kOptions, kSubcommands } part = kNone;
  for (const std::string& line : Lines(help)) {
    if (line == "Options:") part = kOptions;
    else if (line == "Subcommands:") part = kSubcommands;
    else if (line.empty() || line[0] != ' ') part = kNone;
    else if (part == kOptions && line.rfind("  -", 0) == 0) {
      // The first word may hold a short and a long form: "-h,--help" yields "--help". An option
      // with a short form alone adds nothing, so the page is not asked for it.
      for (const std::string& name : OptionNames(FirstWord(line))) lists.options.insert(name);
    } else if (part == kSubcommands && line.size() > 2 && line[2] != ' ') {
      lists.subcommands.push_back(FirstWord(line));
    }
  }
  return lists;
}

// The page's source, read as man would show it: sections (.SH), the sub-commands'
// subsections under COMMANDS (.SS "fz1 NAME ..."), and the options that the tag lines of
// their items (.TP) name.
struct ManualPage {
  struct Part {
    std::string text;
    std::set<std::string> items;
  };
  std::map<std::string, Part> sections;     // by name, without the subsections' items
  std::map<std::string, Part> subcommands;  // by sub-command
};

// Turns `\fB\-\-voice\fR` into "--voice"; without this OptionNames would find no "--" in the page.
// Quotes go too, so that `.SH "PORT OPTIONS"` gives the section's plain name.
std::string Unescape(std::string line) {
  static const std::vector<std::pair<std::string, std::string>> escapes = {
      {"\\-", "-"}, {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}, {"\\fP", ""}, {"\\c", ""},
      {"\\|", ""},  {"\\~", " "}, {"\\e", "\\"}, {"\"", ""}};
  // The pairs are applied in turn over the whole line. `\e` comes after the other backslash
  // escapes, so the backslash it leaves is not read as the start of one of them.
  for (const auto& [from, to] : escapes) {
    // The search resumes after the replacement, so text just put in is not matched again by the
    // same pair.
    for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size())) {
      line.replace(at, from.size(), to);
    }
  }
  return line;
}

ManualPage ParsePage(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream source;
  source << in.rdbuf();
  ManualPage page;
  // Points into one of the page's maps. It stays valid as more parts are added, because a std::map
  // does not move its elements.
  ManualPage::Part* part = nullptr;
  bool tagNext = false;
  for (const std::string& raw : Lines(source.str())) {
    // Skipped before `tagNext` is touched, so a comment between .TP and its tag line does not cost
    // the item its tag.
    if (raw.rfind(".\\\"", 0) == 0) continue;  // a comment
    std::string macro = raw.size() > 1 && raw[0] == '.' ? FirstWord(raw.substr(1)) : "";
    // Drops the dot, the macro's name and one space. A bare ".TP" has 3 characters while the
    // offset would be 4, and substr throws beyond the end, hence the min.
    std::string text = Unescape(macro.empty() ? raw : raw.substr(std::min(raw.size(), macro.size() + 2)));
    if (macro == "SH") {
      // There is no `continue` here or for .SS, so the heading's own text becomes the first line
      // of the part's text.
      part = &page.sections[text];
    } else if (macro == "SS" && page.sections.count("COMMANDS") && part != nullptr) {
      // `.SS "fz1 receive ..."` gives "receive" as the key. What follows belongs to that
      // sub-command until the next .SS or .SH.
      std::istringstream words(text);
      std::string fz1, name;
      words >> fz1 >> name;
      part = &page.subcommands[name];
    } else if (macro == "TP") {
      // The tag is on the following line, so the flag must outlive this one; `continue` skips the
      // reset at the end of the loop.
      tagNext = true;
      continue;
    }
    if (part == nullptr) continue;
    part->text += text + "\n";
    if (tagNext) {
      for (const std::string& name : OptionNames(text)) part->items.insert(name);
    }
    tagNext = false;
  }
  return page;
}

// A failing run is noted with EXPECT, as gtest's ASSERT macros need a function returning void; the
// caller then goes on with what was printed.
std::string HelpOf(const std::string& subcommand) {
  tests::Outcome run = cli_test::Fz1(subcommand + " --help");
  EXPECT_EQ(run.status, 0) << "fz1 " << subcommand << " --help";
  return run.out;
}

TEST(ManualPage, DescribesEverySubcommandAndOptionThatHelpLists) {
  const fs::path file = kDocs / "fz1.1";
  ASSERT_TRUE(fs::exists(file)) << file;
  ManualPage page = ParsePage(file);
  // operator[] makes an empty part for a section the page lacks, so its absence turns up below as
  // missing items.
  const ManualPage::Part& everyCommand = page.sections["OPTIONS"];
  const ManualPage::Part& portOptions = page.sections["PORT OPTIONS"];
  const std::string& synopsis = page.sections["SYNOPSIS"].text;

  std::vector<std::string> lacking;
  HelpLists top = ParseHelp(HelpOf(""));
  ASSERT_FALSE(top.subcommands.empty()) << "fz1 --help lists no sub-command";
  for (const std::string& option : top.options) {
    if (!everyCommand.items.count(option)) lacking.push_back("`fz1 " + option + "`: an item (.TP) in OPTIONS");
  }
  for (const std::string& name : top.subcommands) {
    if (synopsis.find("fz1 " + name) == std::string::npos) {
      lacking.push_back("`fz1 " + name + "`: a line in SYNOPSIS");
    }
    auto found = page.subcommands.find(name);
    if (found == page.subcommands.end()) {
      lacking.push_back("`fz1 " + name + "`: a subsection .SS \"fz1 " + name + " ...\" in COMMANDS");
      continue;
    }
    const ManualPage::Part& own = found->second;
    // PORT OPTIONS count for a sub-command only when its subsection mentions that section by name.
    bool takesPortOptions = own.text.find("PORT OPTIONS") != std::string::npos;
    HelpLists lists = ParseHelp(HelpOf(name));
    // A sub-command of its own sub-commands (fz1 disk format ...) is described with theirs.
    for (const std::string& sub : lists.subcommands)
      for (const std::string& option : ParseHelp(HelpOf(name + " " + sub)).options) lists.options.insert(option);
    for (const std::string& option : lists.options) {
      if (own.items.count(option) || everyCommand.items.count(option)) continue;
      if (takesPortOptions && portOptions.items.count(option)) continue;
      lacking.push_back("`fz1 " + name + " " + option + "`: an item (.TP) in the subsection of " + name +
                        (takesPortOptions ? ", in PORT OPTIONS" : "") + " or in OPTIONS");
    }
    // The other way round: an item that help does not list is reported too, so an option removed
    // from fz1 must leave the page.
    for (const std::string& option : own.items) {
      if (!lists.options.count(option)) {
        lacking.push_back("nothing about `fz1 " + name + " " + option + "`, which `fz1 " + name +
                          " --help` does not list");
      }
    }
  }
  for (const auto& [name, part] : page.subcommands) {
    if (std::find(top.subcommands.begin(), top.subcommands.end(), name) == top.subcommands.end()) {
      lacking.push_back("no subsection for `fz1 " + name + "`, which `fz1 --help` does not list");
    }
  }
  // Everything found is gathered into one failure, so a single run shows the whole list of changes
  // the page needs.
  std::string report;
  for (const std::string& line : lacking) report += "\n  " + line;
  EXPECT_TRUE(lacking.empty()) << file.string() << " is not up to date with fz1 --help; it needs:" << report;
}

TEST(ManualPage, ManRendersEachPageWithoutWarningsInTheUsualSections) {
  const std::vector<std::string> usual = {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "SEE ALSO"};
  for (const char* name : {"fz1.1", "fz1-emulator.1"}) {
    // In the command below the order of the redirections matters: standard error first takes over
    // the output's destination, then the page goes to /dev/null. Swapped, the warnings would be
    // lost with it.
    const std::string page = (kDocs / name).string();
    // (the page itself to /dev/null, only what man says on standard error)
    tests::Outcome warnings = RunLine("{ MANWIDTH=80 man --warnings -E UTF-8 -l " + page + " 2>&1 >/dev/null; }");
    EXPECT_EQ(warnings.status, 0) << "man -l " << page << " (scripts/install-deps.sh installs man-db)";
    EXPECT_EQ(warnings.out, "") << "man -l " << page;
    tests::Outcome shown = RunLine("MANWIDTH=80 man -E UTF-8 -l " + page);
    for (const std::string& section : usual) {
      // The line breaks on both sides make this match a heading alone at the left margin, not the
      // same word inside a sentence.
      EXPECT_NE(shown.out.find("\n" + section + "\n"), std::string::npos) << name << ": " << section;
    }
  }
  tests::Outcome shown = RunLine("MANWIDTH=80 man -E UTF-8 -l " + (kDocs / "fz1.1").string());
  for (const char* section : {"COMMANDS", "FILES", "ENVIRONMENT", "EXAMPLES"}) {
    EXPECT_NE(shown.out.find(std::string("\n") + section + "\n"), std::string::npos) << "fz1.1: " << section;
  }
}

// Numbers are written one way in what fz1 says and in its page: "36000 Hz", "1310720 bytes",
// never "1 310 720" beside "1310720".
TEST(ManualPage, NumbersAreWrittenOneWay) {
  // A digit, a space and exactly three digits: "1 310 720" matches, "36000 Hz" and "2 1024" do
  // not. Two separate numbers side by side, as in "1 100", match as well.
  const std::regex grouped("[0-9] [0-9]{3}([^0-9]|$)");
  // The empty name stands for `fz1 --help` itself.
  std::vector<std::string> commands = {""};
  for (const std::string& name : ParseHelp(HelpOf("")).subcommands) {
    commands.push_back(name);
    for (const std::string& sub : ParseHelp(HelpOf(name)).subcommands) commands.push_back(name + " " + sub);
  }
  for (const std::string& command : commands) {
    for (const std::string& line : Lines(HelpOf(command))) {
      EXPECT_FALSE(std::regex_search(line, grouped)) << "fz1 " << command << " --help: " << line;
    }
  }
  for (const char* name : {"fz1.1", "fz1-emulator.1"}) {
    std::ifstream in(kDocs / name);
    for (std::string raw; std::getline(in, raw);) {
      // Unescaped first, so that a group set apart with `\~` is seen as one with a space.
      EXPECT_FALSE(std::regex_search(Unescape(raw), grouped)) << name << ": " << raw;
    }
  }
}

}  // namespace
