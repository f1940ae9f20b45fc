/*
 * Turns MIDI note numbers into names and typed text back into numbers. Both ways count octaves
 * from -1, so a note is (octave + 1) * 12 plus its semitones above C. Text that starts with a
 * digit is read as a plain number, and all other text as a letter, accidentals and an octave.
 */
#include "editing/note_name.h"

#include <cctype>
#include <cstdlib>

namespace editing {

namespace {

constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// The semitones of C, D, E, F, G, A, B above C.
constexpr int kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "-1" to "9" alone; none otherwise.
std::optional<int> Octave(const std::string& digits) {
  if (digits == "-1") return -1;
  if (digits.size() == 1 && std::isdigit(static_cast<unsigned char>(digits[0]))) return digits[0] - '0';
  return std::nullopt;
}

}  // namespace

std::string NoteName(int note) {
  if (note < 0 || note > 127) return {};
  return kNames[note % 12] + std::to_string(note / 12 - 1);
}

std::optional<int> ParseNote(const std::string& typed) {
  const std::string text = Trimmed(typed);
  if (text.empty()) return std::nullopt;
  if (std::isdigit(static_cast<unsigned char>(text[0]))) {
    // Three digits at most keeps atoi far from overflow; "007" passes and gives 7.
    if (text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int note = std::atoi(text.c_str());
    return note <= 127 ? std::optional<int>(note) : std::nullopt;
  }
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (letter < 'A' || letter > 'G') return std::nullopt;
  // C D E F G A B from the letter's place after A.
  static constexpr int kFromA[7] = {5, 6, 0, 1, 2, 3, 4};
  int semitone = kLetterSemitones[kFromA[letter - 'A']];
  std::size_t i = 1;
  // The letter is already taken, so a 'b' here is a flat: "Bb2" is 11 - 1 = 10 semitones, and 3 *
  // 12 + 10 = 46.
  for (; i < text.size() && (text[i] == '#' || text[i] == 'b'); ++i) semitone += text[i] == '#' ? 1 : -1;
  const std::optional<int> octave = Octave(text.substr(i));
  if (!octave) return std::nullopt;
  const int note = (*octave + 1) * 12 + semitone;
  // Tested only after the accidentals are added, since they can carry a note across an octave or
  // out of range: "Cb4" is 59, "Cb-1" would be -1.
  if (note < 0 || note > 127) return std::nullopt;
  return note;
}

}  // namespace editing
