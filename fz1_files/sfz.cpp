/*
 * Turns SFZ text into regions that carry their inherited opcodes as well as their own, and writes
 * SFZ text from groups of opcodes. When parsing, each line is stripped of comments, then either
 * obeyed as a directive or expanded with the defined names and split into headers and opcodes. A
 * header closes the region before it and decides where the following opcodes go. The parser's
 * state runs on through included files, so their lines act as if they stood in place of the
 * #include. Text, regions and opcodes are counted on the way, and passing a bound throws SfzError.
 */
#include "fz1_files/sfz.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "fz1_files/voice_file.h"
#include "wave/sound_file.h"

namespace disk {

namespace {

namespace fs = std::filesystem;

constexpr int kMostIncludeDepth = 16;
constexpr std::string_view kDefaultPath = "default_path";

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  // Blank text has to leave here, since substr would throw for a start at npos.
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

std::string Slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Where a value that starts at `from` ends: at the next header, or at a space before the
// next name=.
std::size_t ValueEnd(std::string_view line, std::size_t from) {
  // Values may hold spaces: in "sample=Grand Piano.wav key=60" the space after Grand is passed
  // over, because "Piano.wav" is not followed by "=", and the value ends at the space before
  // "key=".
  for (std::size_t i = from; i < line.size(); ++i) {
    if (line[i] == '<') return i;
    if (line[i] != ' ' && line[i] != '\t') continue;
    std::size_t j = i;
    while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
    std::size_t k = j;
    while (k < line.size() && IsNameCharacter(line[k])) ++k;
    if (j < line.size() && line[j] == '<') return i;
    if (k > j && k < line.size() && line[k] == '=') return i;
  }
  return line.size();
}

class Parser {
 public:
  Parser(const fs::path& path, const SfzFileReader& read) : root_(path.parent_path()), read_(read) {}

  // Reads one file's text and calls itself through Include for the files it names. First must have
  // been called before, as the comparison with first_ decides which line number a region gets.
  void Text(std::string_view text, const std::string& file, int depth) {
    std::istringstream in{std::string(text)};
    std::string raw;
    int line = 0;
    // Kept across the lines of one file, but local to this call, so a comment left open at the end
    // of an included file does not swallow the lines after the #include.
    bool inComment = false;
    while (std::getline(in, raw)) {
      ++line;
      const std::string where = file + " line " + std::to_string(line);
      std::string clean;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (inComment) {
          if (raw.compare(i, 2, "*/") == 0) {
            inComment = false;
            ++i;
          }
          continue;
        }
        if (raw.compare(i, 2, "/*") == 0) {
          inComment = true;
          ++i;
          continue;
        }
        if (raw.compare(i, 2, "//") == 0) break;
        clean += raw[i];
      }
      const std::string trimmed = Trimmed(clean);
      // Directives are taken before names are replaced. Otherwise a second #define of $KEY would
      // have its own name replaced by the first value and be refused.
      if (trimmed.rfind("#define", 0) == 0) {
        Define(trimmed, where);
        continue;
      }
      if (trimmed.rfind("#include", 0) == 0) {
        Include(trimmed, where, depth, line);
        continue;
      }
      const std::string defined = Defined(clean);
      // Counted after replacement and over all files together, with 1 for the line break, so short
      // lines that expand to long ones, or a file included many times, still meet the bound.
      text_ += defined.size() + 1;
      if (text_ > kMostSfzText)
        throw SfzError(where + ": with its #include and #define lines the text grows past " +
                       std::to_string(kMostSfzText) + " bytes, more than any instrument needs");
      // A region from an included file gets the line of the #include in the first file, while
      // error messages name the included file and its own line.
      Line(defined, where, file == first_ ? line : includedAt_);
    }
  }

  void First(const std::string& name) { first_ = name; }

  // The last region has no header after it to close it, so it is closed here. Groups without
  // regions are dropped but the others keep their numbers: with regions only in groups 1 and 3,
  // the list holds 1 and 3.
  SfzFile Done() {
    EndRegion();
    SfzFile file;
    file.regions = std::move(regions_);
    for (const SfzGroup& g : groups_)
      if (std::any_of(file.regions.begin(), file.regions.end(), [&](const SfzRegion& r) { return r.group == g.number; }))
        file.groups.push_back(g);
    file.ignored = std::move(ignored_);
    return file;
  }

 private:
  enum class Header { kNone, kControl, kGlobal, kMaster, kGroup, kRegion, kOther };

  void Define(const std::string& line, const std::string& where) {
    // Skips the 7 characters of "#define": "#define $KEY 60" stores "60" under "$KEY", for the
    // lines that follow. A later definition of the name replaces the value.
    std::istringstream words(line.substr(7));
    std::string name, value;
    words >> name;
    std::getline(words, value);
    // At least one character must follow the $. This also keeps empty names out of Defined, where
    // the search for one would match everywhere.
    if (name.size() < 2 || name[0] != '$') throw SfzError(where + ": \"" + line + "\" defines no $NAME");
    defines_[name] = Trimmed(value);
  }

  // Each search goes on behind the value just put in, so a value that contains its own name does
  // not loop for ever. A shorter name inside an inserted value is still replaced when its turn
  // comes.
  std::string Defined(std::string text) const {
    // The longest names first, so that $AB is not taken for $A followed by B.
    std::vector<std::pair<std::string, std::string>> byLength(defines_.begin(), defines_.end());
    std::sort(byLength.begin(), byLength.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, value] : byLength)
      for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
  }

  void Include(const std::string& line, const std::string& where, int depth, int lineNumber) {
    const std::size_t open = line.find('"'), close = line.rfind('"');
    if (open == std::string::npos || close == open)
      throw SfzError(where + ": \"" + line + "\" names no file in quotes");
    // The first file has depth 0, so files down to depth 16 are read and one at depth 16 can
    // include nothing. This ends a file that includes itself.
    if (depth >= kMostIncludeDepth)
      throw SfzError(where + ": #include goes more than " + std::to_string(kMostIncludeDepth) +
                     " deep (a file that includes itself?)");
    const std::string name = Slashes(line.substr(open + 1, close - open - 1));
    // Relative names start from the first file's folder at every depth, not from the folder of the
    // file that includes them.
    const fs::path included = root_ / name;
    const int before = includedAt_;
    if (depth == 0) includedAt_ = lineNumber;
    Text(read_(included), name, depth + 1);
    includedAt_ = before;
  }

  void Line(const std::string& text, const std::string& where, int line) {
    std::size_t i = 0;
    while (i < text.size()) {
      if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
        ++i;
        continue;
      }
      if (text[i] == '<') {
        const std::size_t close = text.find('>', i);
        if (close == std::string::npos) throw SfzError(where + ": the header \"" + text.substr(i) + "\" is not closed with >");
        StartHeader(text.substr(i + 1, close - i - 1), line, where);
        i = close + 1;
        continue;
      }
      std::size_t nameEnd = i;
      while (nameEnd < text.size() && IsNameCharacter(text[nameEnd])) ++nameEnd;
      if (nameEnd == i || nameEnd >= text.size() || text[nameEnd] != '=') {
        // Without a blank after the word find_first_of gives npos, and min turns that into the end
        // of the line.
        const std::size_t end = std::min(text.size(), text.find_first_of(" \t", nameEnd));
        throw SfzError(where + ": \"" + text.substr(i, end - i) + "\" is no opcode (name=value)");
      }
      const std::size_t valueEnd = ValueEnd(text, nameEnd + 1);
      Opcode({text.substr(i, nameEnd - i), Trimmed(std::string_view(text).substr(nameEnd + 1, valueEnd - nameEnd - 1))},
             where);
      i = valueEnd;
    }
  }

  void StartHeader(const std::string& name, int line, const std::string& where) {
    // Must come before anything else changes: the open region still needs the default path and the
    // header state it was read under.
    EndRegion();
    if (name == "control") {
      header_ = Header::kControl;
    } else if (name == "global") {
      header_ = Header::kGlobal;
      // A wider level clears the narrower ones, so a region after a new <global> inherits nothing
      // from the earlier master or group.
      global_.clear();
      master_.clear();
      group_.clear();
    } else if (name == "master") {
      header_ = Header::kMaster;
      master_.clear();
      group_.clear();
    } else if (name == "group") {
      header_ = Header::kGroup;
      group_.clear();
      groups_.push_back({static_cast<int>(groups_.size()) + 1, ""});
    } else if (name == "region") {
      if (regions_.size() >= kMostSfzRegions)
        throw SfzError(where + ": more than " + std::to_string(kMostSfzRegions) +
                       " regions, more than any instrument needs (an FZ-1 plays 8 banks of 64 key splits)");
      header_ = Header::kRegion;
      region_ = SfzRegion{};
      region_.line = line;
      region_.group = groups_.empty() ? 0 : groups_.back().number;
      // Widest level first, with the region's own opcodes appended later. Value searches from the
      // back, so the narrowest setting wins: volume=-6 in <global> and volume=0 in <group> give 0.
      for (const auto* level : {&global_, &master_, &group_}) {
        region_.opcodes.insert(region_.opcodes.end(), level->begin(), level->end());
        Held(level->size(), where);
      }
    } else {
      header_ = Header::kOther;
      Ignore("<" + name + ">");
    }
  }

  // Counts opcodes held, refusing more than the bound.
  void Held(std::size_t more, const std::string& where) {
    // Inherited copies count each time and nothing is taken off when a level is cleared: a group
    // of 10 opcodes with 3 regions of 2 each counts 10 + 30 + 6 = 46. So a short text cannot
    // multiply a large group without limit.
    opcodes_ += more;
    if (opcodes_ > kMostSfzOpcodes)
      throw SfzError(where + ": its regions hold more than " + std::to_string(kMostSfzOpcodes) +
                     " opcodes with those they inherit, more than any instrument needs");
  }

  void Opcode(SfzOpcode op, const std::string& where) {
    Held(1, where);
    switch (header_) {
      case Header::kControl:
        if (op.name == kDefaultPath) defaultPath_ = Slashes(op.value);
        else Ignore("<control> " + op.name);
        return;
      case Header::kGlobal: global_.push_back(std::move(op)); return;
      case Header::kMaster: master_.push_back(std::move(op)); return;
      case Header::kGroup:
        // The label is noted for the group and the opcode is still passed on to its regions like
        // the others.
        if (op.name == "group_label" && !groups_.empty()) groups_.back().label = op.value;
        group_.push_back(std::move(op));
        return;
      case Header::kRegion: region_.opcodes.push_back(std::move(op)); return;
      case Header::kNone: throw SfzError(where + ": the opcode " + op.name + "=" + op.value + " stands before any header");
      // Opcodes of an unknown header are dropped one by one, as StartHeader has already listed the
      // header itself as ignored.
      case Header::kOther: return;
    }
  }

  void EndRegion() {
    if (header_ != Header::kRegion) return;
    // The sample may be inherited. The default path is put before it as plain text with no slash
    // added: "piano/" and "C4.wav" give "piano/C4.wav", "piano-" gives "piano-C4.wav".
    if (const std::optional<std::string> sample = region_.Value("sample"))
      region_.samplePath = defaultPath_ + Slashes(*sample);
    regions_.push_back(std::move(region_));
    region_ = SfzRegion{};
    // Keeps a second call, as from Done, from storing the region again.
    header_ = Header::kNone;
  }

  void Ignore(const std::string& what) {
    if (std::find(ignored_.begin(), ignored_.end(), what) == ignored_.end()) ignored_.push_back(what);
  }

  fs::path root_;
  // Held by reference, so the caller's reader must outlive the parser.
  const SfzFileReader& read_;
  std::string first_;
  int includedAt_ = 0;
  std::size_t text_ = 0;     // the bytes read, includes and defines with them
  std::size_t opcodes_ = 0;  // the opcodes held
  std::map<std::string, std::string> defines_;
  Header header_ = Header::kNone;
  std::string defaultPath_;
  std::vector<SfzOpcode> global_, master_, group_;
  std::vector<SfzGroup> groups_;
  SfzRegion region_;
  std::vector<SfzRegion> regions_;
  std::vector<std::string> ignored_;
};

}  // namespace

// The last opcode of a name counts, whether repeated in the region or inherited; nullopt means
// that no level sets it.
std::optional<std::string> SfzRegion::Value(std::string_view name) const {
  for (auto op = opcodes.rbegin(); op != opcodes.rend(); ++op)
    if (op->name == name) return op->value;
  return std::nullopt;
}

SfzFile ParseSfz(std::string_view text, const fs::path& path, const SfzFileReader& read) {
  Parser parser(path, read);
  const std::string name = path.filename().string();
  parser.First(name);
  parser.Text(text, name, 0);
  return parser.Done();
}

std::string ReadSfzText(const fs::path& path) {
  try {
    const std::vector<std::uint8_t> bytes =
        hostapp::ReadBoundedFile(path.string(), kMostSfzBytes, "any SFZ file read here (" + std::to_string(kMostSfzBytes) + " bytes)");
    return std::string(bytes.begin(), bytes.end());
  } catch (const hostapp::WaveFileError& e) {
    // Passes the message on under this module's error type, so callers handle reading and parsing
    // failures alike.
    throw SfzError(e.what());
  }
}

// Gives lines such as "<group> lokey=36" and "<region> sample=C4.wav". Comments, names and values
// go in as they are, so they must hold no line breaks, and a value with " name=" or "<" in it
// would be split when parsed again.
std::string SfzText(const std::vector<std::string>& comments, const std::vector<SfzGroupText>& groups) {
  std::string text;
  const auto opcodes = [&](const SfzOpcodes& ops) {
    for (const SfzOpcode& op : ops) text += " " + op.name + "=" + op.value;
  };
  for (const std::string& c : comments) text += "// " + c + "\n";
  for (const SfzGroupText& g : groups) {
    text += "\n";
    if (!g.comment.empty()) text += "// " + g.comment + "\n";
    text += "<group>";
    opcodes(g.opcodes);
    text += "\n";
    for (const SfzOpcodes& r : g.regions) {
      text += "<region>";
      opcodes(r);
      text += "\n";
    }
  }
  return text;
}

}  // namespace disk
