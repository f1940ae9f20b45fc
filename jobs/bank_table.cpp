/*
 * Turns the tables of a backup folder into typed rows and back, and makes the file names and voice
 * lists that go with them. Reading takes the bytes of a table whole, splits them into lines and
 * cells, checks the first line against the column names and then parses row by row; a bad cell
 * ends the read with a JobError that names the line. Writing builds the text in memory and commits
 * it in one go. The column arrays and the enums beside them tie both directions together, so a
 * change of order or count has to be made in the array, the enum, the parser and the writer alike.
 */
#include "jobs/bank_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "host/records.h"
#include "wave/loop_marks.h"
#include "wave/output_file.h"
#include "wave/sound_file.h"

namespace jobs {

namespace {

// The names are written as the first line and compared with it on reading. The later columns stand
// at the end so that the first twelve are still a whole table of the shorter kind.
constexpr std::array<std::string_view, 14> kColumns = {"voice",   "file",    "name",  "rate",    "frames",
                                                       "note",    "loops",   "sustain", "release", "state",
                                                       "summary", "detail",  "keys",  "velocities"};
// These index both kColumns and the cells of a row, so they have to stay in the order of the
// array. kKeys is 12 and so doubles as the column count of the shorter tables.
enum Column {
  kVoice, kFile, kName, kRate, kFrames, kNote, kLoops, kSustain, kRelease, kState, kSummary, kDetail, kKeys, kVelocities
};
// The columns of the tables earlier builds wrote: all before keys.
constexpr std::size_t kEarlierColumns = kKeys;

// Used both ways: StateName looks up the word to write, and ParseRow finds the state by the exact
// word, so "OK" in capitals is refused.
constexpr std::array<std::pair<BankRow::State, std::string_view>, 3> kStates = {
    {{BankRow::State::kOk, "ok"}, {BankRow::State::kEmpty, "empty"}, {BankRow::State::kFailed, "failed"}}};

// What no file name on a Linux, FAT or Windows disk may hold.
constexpr std::string_view kNotInFileNames = "/\\:*?\"<>|";

std::string_view StateName(BankRow::State state) {
  for (auto [s, name] : kStates)
    if (s == state) return name;
  // Reached only by a value outside the three states of the array.
  return "failed";
}

// Undoes the escapes \\, \t and \xHH. Any other letter after a backslash, a backslash at the end
// of the cell or a cut-off \xHH gives nothing, which ParseRow and ReadBanksTable report as a
// broken escape.
std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    const char e = text[++i];
    if (e == '\\') {
      out += '\\';
    } else if (e == 't') {
      out += '\t';
    } else if (e == 'x' && i + 2 < text.size()) {
      // Both digits have to be consumed: in \x4g the parse stops after the 4, end falls short of
      // the second digit and the cell is refused. For \x41 the value is 0x41, "A", and i moves on
      // by two to the last digit, which the loop then steps over.
      unsigned value = 0;
      auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
      if (ec != std::errc() || end != text.data() + i + 3) return std::nullopt;
      out += static_cast<char>(value);
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The whole text has to be one number that fits T. "12a" fails because the parse stops early, and
// "70000" fails for a 16-bit T by overflow. A leading plus or space is refused too, but a minus
// passes for a signed T, so such callers check the range or the digits themselves.
template <typename T>
std::optional<T> Decimal(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The parts are views into the caller's text, which has to outlive them. There is one part more
// than separators: an empty text gives one empty part, and a tab at the end of a line gives an
// empty last cell, which a row without key ranges relies on.
std::vector<std::string_view> Split(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = text.find(by);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The number written is the place in the loop table, not a running count: with entry 0 empty and
// entry 1 in use from 100 to 200 the cell is "2:100-200".
std::string LoopsCell(const std::vector<hostapp::Loop>& loops) {
  std::string cell;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (loops[i].type == host::loop::kTypeEmpty) continue;
    if (!cell.empty()) cell += ' ';
    cell += std::to_string(i + 1) + ":" + std::to_string(loops[i].start) + "-" + std::to_string(loops[i].end);
  }
  return cell;
}

// "K:START-END ...": the loop table, entries not named left empty.
std::optional<std::vector<hostapp::Loop>> LoopsOfCell(std::string_view cell) {
  std::vector<hostapp::Loop> loops;
  std::vector<std::uint16_t> places;
  // Splitting an empty cell would give one empty item, which the loop below refuses, so no loops
  // at all is answered first.
  if (cell.empty()) return loops;
  for (std::string_view item : Split(cell, ' ')) {
    const std::size_t colon = item.find(':'), dash = item.find('-');
    // The start is cut out between the two marks, so the dash has to come after the colon. In
    // "2:100-200" the colon is at 1 and the dash at 5, which leaves three characters, "100".
    if (colon == std::string_view::npos || dash == std::string_view::npos || dash < colon) return std::nullopt;
    const auto k = Decimal<std::uint16_t>(item.substr(0, colon));
    const auto start = Decimal<std::uint32_t>(item.substr(colon + 1, dash - colon - 1));
    const auto end = Decimal<std::uint32_t>(item.substr(dash + 1));
    // K has to rise from item to item, which also rules out the same loop twice.
    if (!k || !start || !end || *k < 1 || *k > host::loop::kEntries || (!places.empty() && *k <= places.back()))
      return std::nullopt;
    places.push_back(*k);
    // The identifier follows K and not the position in the cell, as RowOf numbers the entries of
    // its table: loop 3 gets kFirstIdentifier + 2 even when it is the first item.
    loops.push_back({host::loop::kFirstIdentifier + *k - 1u, host::loop::kTypeForward, *start, *end, 0, 0});
  }
  return hostapp::PlaceLoops(std::move(loops), places);
}

// "LOW-HIGH ..." of numbers 0 to 127, each range upwards.
std::optional<std::vector<std::pair<std::uint8_t, std::uint8_t>>> RangesOfCell(std::string_view cell) {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> ranges;
  if (cell.empty()) return ranges;
  for (std::string_view item : Split(cell, ' ')) {
    const std::size_t dash = item.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto low = Decimal<unsigned>(item.substr(0, dash)), high = Decimal<unsigned>(item.substr(dash + 1));
    // With both ends held to 127 the casts below lose nothing. A minus sign cannot get through, as
    // the numbers are parsed unsigned.
    if (!low || !high || *low > *high || *high > 127) return std::nullopt;
    ranges.push_back({static_cast<std::uint8_t>(*low), static_cast<std::uint8_t>(*high)});
  }
  return ranges;
}

// Called once for the keys and once for the velocities of the same zones, so the two cells have
// equally many ranges in the same order, which is how ParseRow pairs them again.
std::string RangesCell(const std::vector<KeyZone>& zones, bool keys) {
  std::string cell;
  for (const KeyZone& z : zones)
    cell += (cell.empty() ? "" : " ") + std::to_string(keys ? z.lowestKey : z.lowestVelocity) + "-" +
            std::to_string(keys ? z.highestKey : z.highestVelocity);
  return cell;
}

[[noreturn]] void Bad(const std::filesystem::path& file, std::size_t line, const std::string& what) {
  throw JobError(JobError::Kind::kUnusable, "cannot read " + file.string() + ": line " + std::to_string(line) + ": " + what);
}

// Indexes the cells without a bounds check: the caller has to have made sure that there are twelve
// or fourteen of them.
BankRow ParseRow(const std::vector<std::string_view>& cells, const std::filesystem::path& file, std::size_t line) {
  BankRow row;
  // Parses in the type of the field itself, so a number too large for the field is refused before
  // the limits are compared. The limits are passed in that same type to keep signed and unsigned
  // from being mixed.
  auto number = [&](Column c, auto& into, auto least, auto most) {
    auto value = Decimal<std::remove_reference_t<decltype(into)>>(cells[c]);
    if (!value || *value < least || *value > most)
      Bad(file, line, std::string(kColumns[c]) + " \"" + std::string(cells[c]) + "\" is not a whole number from " +
                          std::to_string(least) + " to " + std::to_string(most));
    into = *value;
  };
  number(kVoice, row.voice, 1, kFz1Voices);
  number(kRate, row.rate, std::uint32_t{0}, std::uint32_t{0x7FFFFFFF});
  // The upper limit is 2 to the power of 32, one more than 32 bits can hold, hence the 64-bit
  // type.
  number(kFrames, row.frames, std::uint64_t{0}, std::uint64_t{1} << 32);
  number(kNote, row.note, std::uint32_t{0}, std::uint32_t{255});
  number(kSustain, row.marks.sustain, std::uint16_t{0}, std::uint16_t{host::loop::kEntries});
  number(kRelease, row.marks.release, std::uint16_t{0}, std::uint16_t{host::loop::kEntries});
  std::optional<std::vector<hostapp::Loop>> loops = LoopsOfCell(cells[kLoops]);
  if (!loops) Bad(file, line, "loops \"" + std::string(cells[kLoops]) + "\" are not K:START-END with K 1 to 8 in order");
  row.loops = std::move(*loops);
  auto state = std::find_if(kStates.begin(), kStates.end(), [&](auto s) { return s.second == cells[kState]; });
  if (state == kStates.end()) Bad(file, line, "state \"" + std::string(cells[kState]) + "\" is not ok, empty or failed");
  row.state = state->first;
  // The free texts go through one loop, each cell paired with the field it fills.
  for (auto [c, into] : {std::pair{kFile, &row.file}, std::pair{kName, &row.name}, std::pair{kSummary, &row.summary},
                         std::pair{kDetail, &row.detail}}) {
    std::optional<std::string> text = Unescaped(cells[c]);
    if (!text) Bad(file, line, std::string(kColumns[c]) + " \"" + std::string(cells[c]) + "\" has a broken \\ escape");
    *into = std::move(*text);
  }
  // Checked on the unescaped name, since a cell with \x2F holds no slash until it is decoded. It
  // keeps the name to an entry of the folder itself.
  if (row.file.find('/') != std::string::npos || row.file == "." || row.file == "..")
    Bad(file, line, "file \"" + row.file + "\" is not a file name in the folder");
  // An empty or failed voice may go without a file.
  if (row.state == BankRow::State::kOk && row.file.empty()) Bad(file, line, "a voice that is ok has no file");
  // A row of twelve cells has nothing at kKeys or kVelocities, so its zones stay empty.
  if (cells.size() > kKeys) {
    const auto keys = RangesOfCell(cells[kKeys]), velocities = RangesOfCell(cells[kVelocities]);
    if (!keys) Bad(file, line, "keys \"" + std::string(cells[kKeys]) + "\" are not LOW-HIGH ranges of keys 0 to 127");
    if (!velocities)
      Bad(file, line, "velocities \"" + std::string(cells[kVelocities]) + "\" are not LOW-HIGH ranges of 0 to 127");
    if (keys->size() != velocities->size())
      Bad(file, line, std::to_string(keys->size()) + " key ranges and " + std::to_string(velocities->size()) +
                          " velocity ranges: each split has one of each");
    // Ranges are joined by position: keys "0-59 60-127" with velocities "1-127 1-100" give one
    // zone of 0-59 at 1-127 and one of 60-127 at 1-100.
    for (std::size_t k = 0; k < keys->size(); ++k)
      row.zones.push_back({(*keys)[k].first, (*keys)[k].second, (*velocities)[k].first, (*velocities)[k].second});
  }
  return row;
}

// The whole of bank.tsv, or nothing when there is none. Only a regular file is read, opened
// without blocking (a FIFO there has no writer to wait for), and only up to kMostTableBytes.
std::optional<std::string> TableBytes(const std::filesystem::path& file) {
  // O_NOCTTY keeps a terminal found under this name from becoming the controlling one, and
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing entry counts as no table. Any other failure, such as a denied permission, has
    // to throw, or the caller would take an unreadable table for an empty one.
    if (errno == ENOENT) return std::nullopt;
    throw JobError(JobError::Kind::kUnusable, "cannot read " + file.string() + ": " + std::strerror(errno));
  }
  // Closes the descriptor on every way out, the throws below included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Asks the open descriptor rather than the path, so the type and size are those of the very file
  // that is read, even if the entry is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw JobError(JobError::Kind::kUnusable, "cannot read " + file.string() + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw JobError(JobError::Kind::kUnusable, "cannot read " + file.string() + ": " + hostapp::EntryKind(st.st_mode) + ", not a file");
  const std::string tooLong = "cannot read " + file.string() + ": it is longer than any table of " +
                              std::to_string(kFz1Voices) + " voices (more than " + std::to_string(kMostTableBytes) + " bytes)";
  if (static_cast<std::uint64_t>(st.st_size) > kMostTableBytes) throw JobError(JobError::Kind::kUnusable, tooLong);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read is no error; the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw JobError(JobError::Kind::kUnusable, "cannot read " + file.string() + ": " + std::strerror(errno));
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kMostTableBytes) throw JobError(JobError::Kind::kUnusable, tooLong);  // it grew while read
  }
}

// A table written under a name of its own beside the file and renamed over the entry: a link
// or a FIFO there is replaced, never written through.
void CommitTable(const std::filesystem::path& file, const std::string& text) {
  TakenUp(JobError::Kind::kFailed, [&] {
    hostapp::OutputFile(file.string(), {}, hostapp::OutputFile::Written::kAsFolderEntry)
        .Commit(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  });
}

}  // namespace

BankTable ReadBankTable(const std::filesystem::path& dir) {
  const std::filesystem::path file = dir / kBankTableName;
  BankTable table;
  const std::optional<std::string> bytes = TableBytes(file);
  if (!bytes) return table;
  std::istringstream in(*bytes);
  std::string text;
  std::size_t line = 0;
  std::size_t columns = kColumns.size();
  while (std::getline(in, text)) {
    ++line;
    // Lets a table saved with Windows line ends be read; otherwise the carriage return would stick
    // to the last cell.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::vector<std::string_view> cells = Split(text, '\t');
    if (line == 1) {
      // The first line sets the column count that every later row has to match. The count is
      // tested before the names because std::equal runs over the cells alone and would read past
      // kColumns if there were more than fourteen; with twelve it compares just the first twelve
      // names.
      columns = cells.size();
      if ((columns != kColumns.size() && columns != kEarlierColumns) ||
          !std::equal(cells.begin(), cells.end(), kColumns.begin()))
        Bad(file, line, "it is no bank table of fz1 backup (the first line names other columns)");
      continue;
    }
    // Blank lines are skipped but still counted, so line numbers in messages match the file.
    if (text.empty()) continue;
    if (cells.size() != columns) Bad(file, line, std::to_string(cells.size()) + " columns, not " + std::to_string(columns));
    BankRow row = ParseRow(cells, file, line);
    // The map would silently keep the first of two rows for a voice, so the second is refused
    // before it is added.
    if (table.count(row.voice)) Bad(file, line, "a second row for voice " + std::to_string(row.voice));
    table.emplace(row.voice, std::move(row));
  }
  // A file of no bytes is an error, unlike an absent one, which gave an empty table above.
  if (line == 0) Bad(file, 1, "it is empty");
  return table;
}

// Writes all fourteen columns, also for rows read from a table of twelve, whose last two cells
// come out empty. The map gives the voices in rising order, whatever order they were added in.
void WriteBankTable(const std::filesystem::path& dir, const BankTable& table) {
  std::ostringstream out;
  for (std::size_t c = 0; c < kColumns.size(); ++c) out << (c ? "\t" : "") << kColumns[c];
  out << "\n";
  for (const auto& [voice, row] : table) {
    // The cells have to follow kColumns one by one. The texts are escaped because a raw tab or
    // line break in one of them would split the row.
    out << row.voice << '\t' << EscapedCell(row.file) << '\t' << EscapedCell(row.name) << '\t' << row.rate << '\t'
        << row.frames << '\t' << row.note << '\t' << LoopsCell(row.loops) << '\t' << row.marks.sustain << '\t'
        << row.marks.release << '\t' << StateName(row.state) << '\t' << EscapedCell(row.summary) << '\t'
        << EscapedCell(row.detail) << '\t' << RangesCell(row.zones, true) << '\t' << RangesCell(row.zones, false)
        << '\n';
  }
  CommitTable(dir / kBankTableName, out.str());
}

namespace {

constexpr std::array<std::string_view, 9> kBanksColumns = {"bank",    "name",    "keys",  "velocities", "root",
                                                           "channel", "outputs", "level", "voice"};
// Unscoped names share the namespace with those of Column, hence kSplitKeys and kSplitVoice beside
// kKeys and kVoice. The order is that of kBanksColumns.
enum BanksColumn { kBank, kBankName, kSplitKeys, kSplitVelocities, kRoot, kChannel, kOutputs, kLevel, kSplitVoice };

// Reads the cells from keys onward; the bank and its name are the caller's part, and so is the
// check that the row has all nine cells.
disk::KeySplit ParseSplit(const std::vector<std::string_view>& cells, const std::filesystem::path& file, std::size_t line) {
  disk::KeySplit split;
  const auto number = [&](BanksColumn c, unsigned least, unsigned most) {
    const std::optional<unsigned> value = Decimal<unsigned>(cells[c]);
    if (!value || *value < least || *value > most)
      Bad(file, line, std::string(kBanksColumns[c]) + " \"" + std::string(cells[c]) + "\" is not a whole number from " +
                          std::to_string(least) + " to " + std::to_string(most));
    return *value;
  };
  // Exactly one range is wanted here, so an empty cell, which RangesOfCell accepts as no ranges,
  // is refused along with a list of two.
  const auto range = [&](BanksColumn c, unsigned least) {
    const auto ranges = RangesOfCell(cells[c]);
    if (!ranges || ranges->size() != 1 || (*ranges)[0].first < least)
      Bad(file, line, std::string(kBanksColumns[c]) + " \"" + std::string(cells[c]) + "\" is not one range LOW-HIGH of " +
                          std::to_string(least) + " to 127");
    return (*ranges)[0];
  };
  std::tie(split.lowestKey, split.highestKey) = range(kSplitKeys, 0);
  std::tie(split.lowestVelocity, split.highestVelocity) = range(kSplitVelocities, 0);
  split.rootKey = static_cast<std::uint8_t>(number(kRoot, 0, disk::kMaxKey));
  // The table counts channels from 1 and the split from 0: a cell of 10 is stored as 9, and
  // WriteBanksTable adds the 1 again.
  split.channel = static_cast<std::uint8_t>(number(kChannel, 1, disk::kMaxChannel + 1u) - 1);
  split.outputs = static_cast<std::uint8_t>(number(kOutputs, 0, 255));
  split.level = static_cast<std::uint8_t>(number(kLevel, 0, disk::kMaxLevel));
  split.voice = static_cast<std::uint16_t>(number(kSplitVoice, 0, kFz1Voices));
  return split;
}

}  // namespace

std::optional<std::vector<FolderBank>> ReadBanksTable(const std::filesystem::path& dir) {
  const std::filesystem::path file = dir / kBanksTableName;
  const std::optional<std::string> bytes = TableBytes(file);
  // No table is told apart from a table without rows, which gives an empty list.
  if (!bytes) return std::nullopt;
  std::vector<FolderBank> banks;
  std::istringstream in(*bytes);
  std::string text;
  std::size_t line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::vector<std::string_view> cells = Split(text, '\t');
    if (line == 1) {
      // Given the ends of both lists, std::equal compares their lengths as well, so a first line
      // with a column too few or too many is refused here.
      if (!std::equal(cells.begin(), cells.end(), kBanksColumns.begin(), kBanksColumns.end()))
        Bad(file, line, "it is no table of banks of fz1 disk extract (the first line names other columns)");
      continue;
    }
    if (text.empty()) continue;
    if (cells.size() != kBanksColumns.size())
      Bad(file, line, std::to_string(cells.size()) + " columns, not " + std::to_string(kBanksColumns.size()));
    const std::optional<unsigned> bank = Decimal<unsigned>(cells[kBank]);
    if (!bank || *bank < 1 || *bank > banks.size() + 1 || *bank > disk::full_dump::kMaxBankSectors)
      Bad(file, line, "bank \"" + std::string(cells[kBank]) + "\" is not the bank of the line before or the next, 1 to " +
                          std::to_string(disk::full_dump::kMaxBankSectors));
    std::optional<std::string> name = Unescaped(cells[kBankName]);
    if (!name) Bad(file, line, "name \"" + std::string(cells[kBankName]) + "\" has a broken \\ escape");
    if (*bank > banks.size()) banks.push_back({*name, {}});
    FolderBank& into = banks.back();
    // Tested before the split is added, so a bank may hold exactly kMaxKeySplits and the row after
    // that is refused.
    if (into.splits.size() == disk::bank_sector::kMaxKeySplits)
      Bad(file, line, "more than " + std::to_string(disk::bank_sector::kMaxKeySplits) + " key splits in bank " + std::to_string(*bank));
    into.splits.push_back(ParseSplit(cells, file, line));
  }
  if (line == 0) Bad(file, 1, "it is empty");
  return banks;
}

void WriteBanksTable(const std::filesystem::path& dir, const std::vector<FolderBank>& banks) {
  std::ostringstream out;
  for (std::size_t c = 0; c < kBanksColumns.size(); ++c) out << (c ? "\t" : "") << kBanksColumns[c];
  out << "\n";
  // The int{} around the byte fields matters: a stream prints an 8-bit number as a character, so
  // key 65 would come out as "A". The channel becomes an int by the addition, and the voice is 16
  // bits wide and prints as a number anyway.
  for (std::size_t b = 0; b < banks.size(); ++b)
    for (const disk::KeySplit& s : banks[b].splits)
      out << b + 1 << '\t' << EscapedCell(banks[b].name) << '\t' << int{s.lowestKey} << '-' << int{s.highestKey} << '\t'
          << int{s.lowestVelocity} << '-' << int{s.highestVelocity} << '\t' << int{s.rootKey} << '\t' << s.channel + 1
          << '\t' << int{s.outputs} << '\t' << int{s.level} << '\t' << s.voice << '\n';
  CommitTable(dir / kBanksTableName, out.str());
}

// The state stays at its default, ok, and the summary, detail and zones stay empty. A wave without
// a name, sampler data or marks gets an empty name and the default note and marks.
BankRow RowOf(int voice, const std::string& file, const hostapp::Wave& wave) {
  BankRow row;
  row.voice = voice;
  row.file = file;
  row.name = wave.name.value_or("");
  row.rate = wave.samplesPerSec;
  row.frames = wave.Frames();
  row.note = wave.sampler.value_or(hostapp::Sampler{}).unityNote;
  // Cuts the loops down to what the loops cell can carry: a loop in use keeps its start and end
  // and becomes a plain forward loop numbered by its place. Empty entries between loops stay, as
  // they hold the places of those after them, while those at the end are dropped: with loops 1 and
  // 3 of eight in use, three entries remain.
  for (const hostapp::Loop& l : wave.loops) {
    hostapp::Loop kept = l;
    kept.identifier = host::loop::kFirstIdentifier + static_cast<std::uint32_t>(row.loops.size());
    if (l.type != host::loop::kTypeEmpty) kept = {kept.identifier, host::loop::kTypeForward, l.start, l.end, 0, 0};
    row.loops.push_back(kept);
  }
  while (!row.loops.empty() && row.loops.back().type == host::loop::kTypeEmpty) row.loops.pop_back();
  row.marks = wave.marks.value_or(hostapp::LoopMarks{});
  return row;
}

// Replaces byte by byte, so a character of several bytes becomes as many underscores. Only spaces
// are taken off the front, so a leading dot stays: " .a. ." becomes ".a" and "KICK 1/2" becomes
// "KICK 1_2".
std::string FileNameOf(std::string_view name) {
  std::string safe;
  for (unsigned char c : name) {
    const bool fits = c >= 0x20 && c < 0x7F && kNotInFileNames.find(static_cast<char>(c)) == std::string_view::npos;
    safe += fits ? static_cast<char>(c) : '_';
  }
  // A Windows disk drops trailing dots and spaces; a name of them alone is no name.
  while (!safe.empty() && (safe.back() == ' ' || safe.back() == '.')) safe.pop_back();
  while (!safe.empty() && safe.front() == ' ') safe.erase(0, 1);
  return safe;
}

// The number in front keeps two voices of the same name from sharing a file.
std::string VoiceFileName(int voice, std::string_view name) {
  // Room for two digits and the closing null, enough for voices 1 to 64; snprintf would cut a
  // longer number short.
  char number[4];
  std::snprintf(number, sizeof number, "%02d", voice);
  const std::string safe = FileNameOf(name);
  return std::string(number) + (safe.empty() ? "" : " " + safe) + ".wav";
}

std::vector<int> ParseVoiceList(std::string_view list) {
  // Always throws; the return type is there so that the checks below can be written as return
  // refuse(...).
  auto refuse = [&](const std::string& text) -> std::vector<int> {
    throw JobError(JobError::Kind::kBadRequest,
                   "--voices " + std::string(list) + ": " + text + " (a list like 1-8,12 of voices 1 to 64)");
  };
  // The set sorts the voices and drops repeats: "12,1-3,2" gives 1, 2, 3, 12.
  std::set<int> voices;
  for (std::string_view item : Split(list, ',')) {
    // Digits alone, as every number of the command line: no sign, no space.
    const auto number = [](std::string_view digits) -> std::optional<int> {
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
      return Decimal<int>(digits);
    };
    // A single number is treated as a range whose two ends are equal, so "5" runs through the same
    // checks as "5-5".
    const std::size_t dash = item.find('-');
    const std::string_view first = item.substr(0, dash);
    const std::string_view last = dash == std::string_view::npos ? first : item.substr(dash + 1);
    const std::optional<int> a = number(first), b = number(last);
    // Comes before the number check to give the clearer message. It catches "1,,3", a comma at the
    // end and an empty list, which Split returns as one empty item.
    if (item.empty()) return refuse("an empty item");
    if (!a || !b) return refuse("\"" + std::string(item) + "\" is not a voice number or a range A-B");
    // Both ends are checked before the range is filled in, so the loop below adds at most 64
    // voices however large the numbers typed.
    for (int v : {*a, *b})
      if (v < 1 || v > kFz1Voices) return refuse("there is no voice " + std::to_string(v));
    if (*a > *b) return refuse("the range " + std::string(item) + " runs backwards");
    for (int v = *a; v <= *b; ++v) voices.insert(v);
  }
  return std::vector<int>(voices.begin(), voices.end());
}

// Expects the voices in rising order without repeats, as ParseVoiceList returns them, because only
// neighbours that differ by one are joined. For 1, 2, 3, 8 the first pass takes j to the 3 and
// writes "1-3", i skips to it, and the next pass adds ",8".
std::string VoiceList(const std::vector<int>& voices) {
  std::string text;
  for (std::size_t i = 0; i < voices.size(); ++i) {
    std::size_t j = i;
    while (j + 1 < voices.size() && voices[j + 1] == voices[j] + 1) ++j;
    text += (text.empty() ? "" : ",") + std::to_string(voices[i]) + (j > i ? "-" + std::to_string(voices[j]) : "");
    i = j;
  }
  return text;
}

}  // namespace jobs
