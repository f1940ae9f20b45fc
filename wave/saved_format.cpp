/*
 * Picks the sound file format from a name's extension and cuts a wave down to what that format can
 * hold, with a sentence on what was lost. WhatTheFormatKeeps passes the wave to the reducer for
 * AIFF or FLAC, and returns it unchanged for WAV. Each reducer takes its own copy, notes the loops
 * in use by their FZ-1 numbers (index plus one), alters the copy and builds the sentence from the
 * small text helpers. EncodeSoundFile writes the reduced wave, so the file and the sentence come
 * from the same rules.
 */
#include "wave/saved_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/records.h"

namespace hostapp {

namespace {

constexpr std::size_t kAiffLoops = 2;  // the instrument chunk's sustain and release loop
// The loop type that LoopTypeOf in sound_file.cpp gives a backward loop.
constexpr std::uint32_t kLoopBackward = 2;

// The same test by which EncodeSoundFile picks the loops it writes to a WAV.
bool IsSaved(const Loop& l) { return l.type != host::loop::kTypeEmpty && l.end != 0xFFFFFFFFu; }

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

// "loop 3", "loops 1 and 2": FZ-1 loop numbers.
std::string LoopsNamed(const std::vector<std::uint16_t>& numbers) {
  std::vector<std::string> each;
  for (std::uint16_t n : numbers) each.push_back(std::to_string(n));
  return (numbers.size() == 1 ? "loop " : "loops ") + Listed(each);
}

// "the sustain mark", "the sustain and release marks", or nothing: the marks that name a loop.
std::string MarksNamed(const std::optional<LoopMarks>& marks, const std::vector<std::uint16_t>& dropped) {
  if (!marks) return "";
  // A mark of 0 is on no loop; any other is mentioned only when its loop is among those dropped.
  const auto on = [&](std::uint16_t k) { return k != 0 && std::ranges::find(dropped, k) != dropped.end(); };
  const bool sustain = on(marks->sustain), release = on(marks->release);
  if (sustain && release) return "the sustain and release marks";
  return sustain ? "the sustain mark" : release ? "the release mark" : "";
}

// "PARTS is left out" or "PARTS are left out".
std::string LeftOut(const std::vector<std::string>& parts, bool singular) {
  // `singular` matters only for a lone part, since "loops 1 and 2" is one part yet takes "are".
  return Listed(parts) + (parts.size() == 1 && singular ? " is" : " are") + " left out";
}

// The sentence is built before the fields are cleared, as it is made from them. Loops 1 and 3,
// sustain on 3 and note 60 give "loops 1 and 3, the sustain mark and the unity note (60) are left
// out".
KeptWave KeptByFlac(Wave w) {
  std::vector<std::uint16_t> loops;
  for (std::size_t i = 0; i < w.loops.size(); ++i)
    if (IsSaved(w.loops[i])) loops.push_back(static_cast<std::uint16_t>(i + 1));
  std::vector<std::string> parts;
  if (!loops.empty()) parts.push_back(LoopsNamed(loops));
  if (std::string marks = MarksNamed(w.marks, loops); !marks.empty()) parts.push_back(marks);
  if (w.sampler) parts.push_back("the unity note (" + std::to_string(w.sampler->unityNote) + ")");
  KeptWave kept;
  if (!parts.empty())
    kept.leftOut = LeftOut(parts, loops.size() <= 1) +
                   ": FLAC keeps no loops and no unity note (a WAV or AIFF file keeps them)";
  w.loops.clear();
  w.sampler.reset();
  w.marks.reset();
  kept.wave = std::move(w);
  return kept;
}

// Two loops at most: those the marks name first, then the lowest; the others become entries
// in no use, so the kept ones keep their places.
KeptWave KeptByAiff(Wave w) {
  std::vector<std::size_t> inUse;
  for (std::size_t i = 0; i < w.loops.size(); ++i)
    if (IsSaved(w.loops[i])) inUse.push_back(i);
  std::vector<std::size_t> keep;
  // Passes over a loop not in use, one already taken (both marks may be on the same loop) and any
  // beyond the second.
  const auto take = [&](std::size_t i) {
    if (keep.size() < kAiffLoops && std::ranges::find(inUse, i) != inUse.end() && std::ranges::find(keep, i) == keep.end())
      keep.push_back(i);
  };
  // Two marks name two loops at most, so a marked loop in use is never dropped and the sentence
  // needs no word on marks. With loops 1 to 4 in use and sustain on 3, loops 3 and 1 stay and 2
  // and 4 go.
  if (w.marks) {
    for (std::uint16_t k : {w.marks->sustain, w.marks->release})
      if (k != 0) take(k - 1u);
  }
  for (std::size_t i : inUse) take(i);
  std::vector<std::uint16_t> dropped, backward;
  for (std::size_t i : inUse) {
    const auto number = static_cast<std::uint16_t>(i + 1);
    if (std::ranges::find(keep, i) == keep.end()) {
      w.loops[i] = UnusedLoop(static_cast<std::uint32_t>(i));
      dropped.push_back(number);
    } else if (w.loops[i].type == kLoopBackward) {
      // Only a loop that is kept is turned forward; a dropped one is reported once, as left out.
      w.loops[i].type = host::loop::kTypeForward;
      backward.push_back(number);
    }
  }
  KeptWave kept;
  if (!dropped.empty())
    kept.leftOut = LeftOut({LoopsNamed(dropped)}, dropped.size() == 1) +
                   ": AIFF keeps two loops (a WAV file keeps all eight)";
  if (!backward.empty())
    kept.leftOut += (kept.leftOut.empty() ? "" : "; ") + LoopsNamed(backward) +
                    (backward.size() == 1 ? " plays" : " play") +
                    " backward, which AIFF cannot say: it is saved as a forward loop";
  kept.wave = std::move(w);
  return kept;
}

}  // namespace

std::optional<SoundFormat> SoundFormatOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // tolower is undefined for a negative char, hence the unsigned parameter.
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // std::filesystem sees no extension in a name that is only ".flac", so that too is written as
  // WAV.
  if (extension.empty() || extension == ".wav" || extension == ".wave") return SoundFormat::kWav;
  if (extension == ".aif" || extension == ".aiff") return SoundFormat::kAiff;
  if (extension == ".flac") return SoundFormat::kFlac;
  return std::nullopt;
}

KeptWave WhatTheFormatKeeps(SoundFormat format, Wave wave) {
  switch (format) {
    case SoundFormat::kAiff: return KeptByAiff(std::move(wave));
    case SoundFormat::kFlac: return KeptByFlac(std::move(wave));
    case SoundFormat::kWav: break;
  }
  return {std::move(wave), ""};
}

}  // namespace hostapp
