// SFZ files, the open text format of samplers that DAWs and sample libraries speak: read
// into regions, each with every opcode that applies to it, and written from regions.
//
// An SFZ file is headers (<control>, <global>, <master>, <group>, <region>, ...) each followed
// by opcodes, name=value. A region takes the opcodes of the <global>, <master> and <group>
// it stands under, and its own over them; a new <group> forgets the last one's opcodes, a
// new <master> the last master's and group's, a new <global> all of them. <control> gives
// default_path, the folder the sample paths start from. A value runs to the next opcode or
// header or to the end of the line, so a sample path may hold spaces ("sample=Grand C4.wav
// lokey=60"); backslashes in paths become slashes. Comments run from // to the end of the
// line, or from /* to */. #define $NAME VALUE replaces $NAME after it; #include "FILE"
// reads FILE (its path from the first file's folder) in its place, at most 16 deep.
// Opcodes under any other header (<curve>, <effect>, <midi>, <sample>) belong to no region:
// they are named in `ignored`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace disk {

struct SfzOpcode {
  std::string name;
  std::string value;
  bool operator==(const SfzOpcode&) const = default;
};

struct SfzRegion {
  std::vector<SfzOpcode> opcodes;  // those it inherits first, its own after them
  int group = 0;                   // 1 for the file's first <group>, ...; 0 under none
  int line = 0;                    // where its <region> stands (in the first file)
  std::string samplePath;          // the sample, default_path before it, slashes; empty: none

  // The last value of an opcode (its own over the ones it inherits); nothing without it.
  std::optional<std::string> Value(std::string_view name) const;
};

struct SfzGroup {
  int number = 0;
  std::string label;  // its group_label, when it has one
};

struct SfzFile {
  std::vector<SfzRegion> regions;
  std::vector<SfzGroup> groups;       // in order, those that hold regions
  std::vector<std::string> ignored;   // headers whose opcodes belong to no region, each once
};

// A file that cannot be read or makes no sense as SFZ; what() says which and where.
class SfzError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a file an #include names, read by the caller (bounded); throws SfzError.
using SfzFileReader = std::function<std::string(const std::filesystem::path&)>;

// The regions of SFZ text. `path` names the file in errors, and its folder is where sample
// and #include paths start. Throws SfzError for an #include that cannot be read or goes
// too deep, a header not closed, text that is no opcode ("line 12: \"lokey 60\" is no
// opcode (name=value)"), and a parse beyond the bounds above.
SfzFile ParseSfz(std::string_view text, const std::filesystem::path& path, const SfzFileReader& read);

// An SFZ file's text and those it includes, up to this many bytes each; and what a parse
// takes at the most, so that no text (defines that grow it, a file included again and again)
// costs more memory than this bounds: the text read with its includes and defines, the
// regions (an FZ-1 plays 8 banks of 64 key splits), and the opcodes held, those each region
// inherits counted with it.
inline constexpr std::size_t kMostSfzBytes = 8u << 20;
inline constexpr std::size_t kMostSfzText = 32u << 20;
inline constexpr std::size_t kMostSfzRegions = 4096;
inline constexpr std::size_t kMostSfzOpcodes = 1u << 20;
// The text of an SFZ file (bounded, a regular file only); throws SfzError.
std::string ReadSfzText(const std::filesystem::path& path);

// A region or group as written: its opcodes in order.
using SfzOpcodes = std::vector<SfzOpcode>;
struct SfzGroupText {
  std::string comment;  // a line said above the group; empty for none
  SfzOpcodes opcodes;
  std::vector<SfzOpcodes> regions;
};
// The text of an SFZ file: the comment lines (each "// ..."), then each group and its
// regions, one header and its opcodes a line.
std::string SfzText(const std::vector<std::string>& comments, const std::vector<SfzGroupText>& groups);

}  // namespace disk
