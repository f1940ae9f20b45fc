/*
 * Makes the wave of a sound file into one that an FZ-1 voice can take, or refuses it with a
 * JobError that says why. PrepareSendWave works in a fixed order: no frames, samples that are no
 * numbers, the warnings and loop marks of the file, then SendRefusal, and only then resampling and
 * naming. SendRefusal changes nothing and works out the length after resampling, so a wave too
 * long is refused before the conversion is done. Names go through Fz1VoiceName, which writes one
 * ASCII character for each character it decodes.
 */
#include "jobs/send_wave.h"

#include <filesystem>

#include "host/records.h"
#include "jobs/wave_file.h"
#include "wave/resample.h"

namespace jobs {

namespace {

// The Latin-1 letters U+00C0..U+00FF without their accents ('?' where none fits).
constexpr std::string_view kLatin1Letters =
    "AAAAAAACEEEEIIII"  // U+00C0..U+00CF
    "DNOOOOO?OUUUUYTs"  // U+00D0..U+00DF
    "aaaaaaaceeeeiiii"  // U+00E0..U+00EF
    "dnooooo?ouuuuyty";  // U+00F0..U+00FF

// The code point of the UTF-8 sequence at text[at], and its length in bytes; a byte that
// starts no well-formed sequence is one character of its own (code point 0xFFFD).
char32_t DecodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  length = 1;
  if (lead < 0x80) return lead;
  // 0xC0, 0xC1 and bytes above 0xF4 can begin no valid sequence, and 0x80..0xBF only continue one;
  // all of these get 0 here and count as one bad character.
  const std::size_t extra = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
                            : lead >= 0xF0 && lead <= 0xF4 ? 3 : 0;
  // The last byte needed is at + extra, so a sequence cut off by the end of the text stops here,
  // before byte() reads past it. length is still 1, which makes the caller go on at the very next
  // byte.
  if (extra == 0 || at + extra >= text.size()) return 0xFFFD;
  // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 further bytes. For C3
  // A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives 0xE9, which ShownAs turns into 'e'.
  char32_t cp = lead & (0x3F >> extra);
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0xFFFD;
    cp = cp << 6 | (byte(at + i) & 0x3F);
  }
  length = extra + 1;
  return cp;
}

// Control characters, 0x7F and code points outside the two ranges become '?', so the result is
// always one printable ASCII character.
char ShownAs(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<char>(cp);
  if (cp >= 0xC0 && cp <= 0xFF) return kLatin1Letters[cp - 0xC0];
  return '?';
}

}  // namespace

std::string Fz1VoiceName(std::string_view name) {
  std::string shown;
  // The limit counts characters written, not bytes read: twelve accented Latin-1 letters take 24
  // bytes of UTF-8 and all fit.
  for (std::size_t at = 0; at < name.size() && shown.size() < kFz1NameLength;) {
    std::size_t length = 1;
    shown += ShownAs(DecodeUtf8(name, at, length));
    at += length;
  }
  return shown;
}

std::optional<JobError> SendRefusal(const hostapp::Wave& wave, const std::string& file, bool resample) {
  const auto refused = [&](const std::string& why) { return JobError(JobError::Kind::kUnusable, "cannot send " + file + ": " + why); };
  const std::uint64_t frames = wave.Frames();
  // Has to come first: the messages below use frames - 1, which would wrap round for an unsigned
  // zero.
  if (frames == 0) return refused("it holds no sample frames");
  for (std::size_t i = 0; i < wave.loops.size(); ++i) {
    const hostapp::Loop& l = wave.loops[i];
    if (l.type == host::loop::kTypeEmpty) continue;  // a place kept for the loops after it
    const std::string loop = "loop " + std::to_string(i + 1) + " of " + file;
    const std::string length = ", beyond the wave's " + std::to_string(frames) + " frames (0 to " +
                               std::to_string(frames - 1) + ")";
    if (l.start >= frames) return refused(loop + " starts at frame " + std::to_string(l.start) + length);
    // The end is the loop's last frame, not one past it: in a wave of 1000 frames an end of 999
    // passes and 1000 is refused. A start equal to the end passes too; PrepareSendWave only warns
    // of it.
    if (l.end >= frames) return refused(loop + " ends at frame " + std::to_string(l.end) + length);
    if (l.start > l.end)
      return refused(loop + " starts at frame " + std::to_string(l.start) + ", after its end at frame " +
                     std::to_string(l.end) + " (the wave has " + std::to_string(frames) + " frames)");
  }
  const bool converting = resample && !hostapp::IsFz1Rate(wave.samplesPerSec);
  // The limit applies to the frames that would be sent. Exactly 1048576 pass, one more is refused.
  const std::uint64_t sentFrames = converting ? hostapp::ResampledFrames(wave) : frames;
  if (sentFrames > kMaxFz1Frames)
    return refused("it is " + std::to_string(sentFrames) + " frames long" +
                   (converting ? " at " + std::to_string(hostapp::NearestFz1Rate(wave.samplesPerSec)) + " Hz" : "") +
                   "; an FZ-1 holds at most " + std::to_string(kMaxFz1Frames) + " frames");
  return std::nullopt;
}

hostapp::Wave PrepareSendWave(const std::string& file, bool resample, std::ostream& warnings,
                              const std::optional<std::string>& voiceName,
                              const std::optional<hostapp::LoopMarks>& backedUpMarks) {
  return PrepareSendWave(ReadWaveFile(file), file, resample, warnings, voiceName, backedUpMarks);
}

hostapp::Wave PrepareSendWave(hostapp::WaveFileContents contents, const std::string& file, bool resample,
                              std::ostream& warnings, const std::optional<std::string>& voiceName,
                              const std::optional<hostapp::LoopMarks>& backedUpMarks) {
  const auto refuse = [](std::string text) -> hostapp::Wave { throw JobError(JobError::Kind::kUnusable, text); };
  hostapp::Wave& wave = contents.wave;
  const hostapp::WaveFileFacts& facts = contents.facts;
  const std::uint64_t frames = wave.Frames();
  // A wave of no frames is refused before the warnings of its file.
  if (frames == 0) throw *SendRefusal(wave, file, resample);
  if (facts.notANumber > 0)
    return refuse("cannot send " + file + ": " + std::to_string(facts.notANumber) +
                  " of its samples are not numbers (NaN or infinite)");
  if (facts.framesClaimed > facts.framesPresent)
    warnings << "fz1: warning: " << file << ": its header claims " << facts.framesClaimed << " frames, the file holds "
             << facts.framesPresent << "; the " << facts.framesPresent << " present are sent\n";

  if (!facts.blockProblem.empty()) warnings << "fz1: warning: " << file << ": " << facts.blockProblem << "\n";
  if (!facts.marksWithoutLoop.empty()) {
    if (!backedUpMarks)
      return refuse("cannot send " + file + ": the FZ-1 marks in its comment: " + facts.marksWithoutLoop +
                    " (mend the comment, or give --sustain and --release with a file without it)");
    if (facts.marksLeftOut == backedUpMarks) {
      wave.marks = facts.marksLeftOut;  // the instrument's own, as the backup found them
    } else {
      warnings << "fz1: warning: " << file << ": the FZ-1 marks in its comment: " << facts.marksWithoutLoop
               << "; the marks are left out\n";
    }
  }
  if (!facts.marksProblem.empty())
    warnings << "fz1: warning: " << file << ": the FZ-1 marks in its comment: " << facts.marksProblem << "\n";
  if (facts.loopsDropped > 0)
    warnings << "fz1: warning: " << file << ": " << facts.loopsDropped << " of its loops are left out: an FZ-1 voice has "
             << host::loop::kEntries << " loops, and the first " << host::loop::kEntries << " are sent\n";

  // Checks the wave as the file gave it, before conversion. Warnings above may already have been
  // written when this throws.
  if (std::optional<JobError> refusal = SendRefusal(wave, file, resample)) throw *refusal;
  for (std::size_t i = 0; i < wave.loops.size(); ++i) {
    const hostapp::Loop& l = wave.loops[i];
    if (l.type != host::loop::kTypeEmpty && l.start == l.end)
      warnings << "fz1: warning: loop " << i + 1 << " of " << file << " starts and ends at frame " << l.start
               << ": the FZ-1 takes a loop that starts where it ends for one in no use\n";
  }

  // The same condition as in SendRefusal; if the two differed, the length checked there would not
  // be the length sent.
  const bool converting = resample && !hostapp::IsFz1Rate(wave.samplesPerSec);
  if (converting) {
    const std::uint32_t from = wave.samplesPerSec;
    try {
      wave = hostapp::ResampleToNearestFz1Rate(wave);
    } catch (const std::exception& e) {
      return refuse("cannot resample " + file + ": " + e.what());
    }
    warnings << "fz1: resampled " << file << " from " << from << " Hz to " << wave.samplesPerSec << " Hz\n";
  } else if (!hostapp::IsFz1Rate(wave.samplesPerSec)) {
    warnings << "fz1: warning: " << file << " is at " << wave.samplesPerSec
             << " Hz, not an FZ-1 rate (36000, 18000 or 9000 Hz): " << hostapp::Fz1PlaybackNote(wave.samplesPerSec)
             << " (--resample converts it)\n";
  }

  // value_or makes a file without a name count as a match. A name of more than kFz1NameLength
  // bytes goes through Fz1VoiceName below like any other.
  if (voiceName && wave.name.value_or(*voiceName) == *voiceName && voiceName->size() <= kFz1NameLength) {
    wave.name = *voiceName;
    return wave;
  }
  // The wave's own name comes first, then voiceName, then the file's stem. "Grand Piano Forte"
  // becomes "Grand Piano " and is told; a name that comes through unchanged is not.
  const std::string source = wave.name.value_or(voiceName.value_or(std::filesystem::path(file).stem().string()));
  const std::string shown = Fz1VoiceName(source);
  if (shown != source)
    warnings << "fz1: warning: " << file << ": the FZ-1 names the voice \"" << shown << "\" (the wave's name is \""
             << source << "\"; the FZ-1 shows " << kFz1NameLength << " ASCII characters)\n";
  wave.name = shown;
  return wave;
}

}  // namespace jobs
