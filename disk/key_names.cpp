/*
 * Converts between MIDI key numbers and note names. Both directions count twelve keys to an octave
 * from the same base octave, so a name made from a key in 0 to 127 reads back as that key.
 */
#include "disk/key_names.h"

#include <cctype>
#include <charconv>

namespace disk {

namespace {

constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// The semitone of each letter above C.
constexpr int kLetters[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
constexpr int kKeysInOctave = 12;
constexpr int kOctaveOfKeyZero = -1;
constexpr int kHighestKey = 127;

}  // namespace

// The key must not be negative, as its remainder indexes kNames. For 61, 61 / 12 - 1 gives octave
// 4 and 61 % 12 gives C#.
std::string KeyName(int key) {
  const int octave = key / kKeysInOctave + kOctaveOfKeyZero;
  return std::string(kNames[key % kKeysInOctave]) + std::to_string(octave);
}

std::string KeyRangeName(int lowest, int highest) {
  return lowest == highest ? KeyName(lowest) : KeyName(lowest) + "-" + KeyName(highest);
}

std::optional<std::uint8_t> KeyOfName(std::string_view text) {
  int value = 0;
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits, so "60x" is refused.
    if (ec != std::errc() || end != text.data() + text.size() || value > kHighestKey) return std::nullopt;
    return static_cast<std::uint8_t>(value);
  }
  if (text.size() < 2) return std::nullopt;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (letter < 'A' || letter > 'G') return std::nullopt;
  int semitone = kLetters[letter - 'A'];
  std::size_t at = 1;
  if (text[at] == '#') {
    ++semitone;
    ++at;
  } else if (text[at] == 'b' || text[at] == 'B') {
    // May reach -1 for "Cb"; the octave sum absorbs it, so "Cb4" is 5 * 12 - 1 = 59, the key named
    // B3.
    --semitone;
    ++at;
  }
  int octave = 0;
  auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), octave);
  if (at == text.size() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  value = (octave - kOctaveOfKeyZero) * kKeysInOctave + semitone;
  // Refuses names just past either end, such as "Cb-1" (-1) and "G#9" (128).
  if (value < 0 || value > kHighestKey) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

}  // namespace disk
