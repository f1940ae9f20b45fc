/*
 * Converts between the bytes of an FZ-1 voice file and the host's Wave. Reading runs from the raw
 * bytes through a length check to a parameter block with samples, then to a wave that carries the
 * block along. Writing lays the wave's fields over that kept block, or over a new one, and packs
 * block and samples into sectors. The functions share no state and pass everything by value or
 * view; a refused file or wave ends in a WaveFileError. The length check has to come before the
 * conversion, which clamps a bad length silently instead of reporting it.
 */
#include "hostapp/voice_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "host/records.h"
#include "hostapp/sent_voice.h"
#include "platform/real48.h"

namespace hostapp {

namespace {

using namespace voice_block;

// The values a receive gives a wave's sampler record besides the period and the note.
constexpr std::uint32_t kCasioManufacturer = 0x44;
constexpr std::uint32_t kSmpteFormat30 = 30;
constexpr std::uint32_t kRateOfUnknownCode = 36000;
constexpr std::uint8_t kNoteWithoutSampler = 60;

// A new voice's fields that the host does not map (see the table in the header).
constexpr std::uint16_t kPlainPlayback = 0x01D7;
// Neither the sustain value (0) nor the release value (1024), so a new voice's loops read back as
// unmarked.
constexpr std::uint16_t kNewLoopMark = 100;
constexpr std::uint8_t kEnvelopeEnd = 7;
constexpr std::uint8_t kFirstRate = 127;
constexpr std::uint8_t kLaterRates = 192;
constexpr std::uint8_t kFirstLevel = 255;
constexpr std::uint8_t kNewLfoWave = 128;
constexpr std::uint8_t kNewLfoRate = 64;
constexpr std::uint8_t kNewHighestKey = 96;
constexpr std::uint8_t kNewLowestKey = 36;

// The top byte is widened to unsigned before its shift: as an int, a byte of 0x80 or more would
// reach the sign bit.
std::uint32_t Read32(const VoiceParameterBlock& b, std::uint32_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// The fourth byte is ignored: 10 27 00 05 (hex) reads as 0x002710, 10000.
std::uint32_t Read24(const VoiceParameterBlock& b, std::uint32_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16; }
std::uint16_t Read16(const VoiceParameterBlock& b, std::uint32_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void Write32(VoiceParameterBlock& b, std::uint32_t at, std::uint32_t v) {
  for (std::uint32_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Write16(VoiceParameterBlock& b, std::uint32_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// `at` is the start of either envelope, since both share one layout of offsets.
void NewEnvelope(VoiceParameterBlock& b, std::uint32_t at) {
  b[at + kEnvelopeSustainStep] = 0;
  b[at + kEnvelopeEndStep] = kEnvelopeEnd;
  for (std::uint32_t step = 0; step < kEnvelopeSteps; ++step) {
    b[at + kEnvelopeRates + step] = step == 0 ? kFirstRate : kLaterRates;
    b[at + kEnvelopeLevels + step] = step == 0 ? kFirstLevel : 0;
  }
}

// The mark of loop i for a send that marks loops `sustain` and `release` (FZ-1 loop numbers,
// 0 none): sustain first, so a loop chosen for both ends as the release loop; marks other
// than the two are kept.
std::uint16_t MarkedMode(std::uint16_t mode, std::uint32_t i, std::uint16_t sustain, std::uint16_t release) {
  // The release test runs on the result of the sustain test. With both set to 3, entry 2 becomes 0
  // and then 1024. With sustain 1 and release 0, an old 0 on entry 1 becomes 1, while a 100 there
  // stays. Loop number 0 matches no entry, because i + 1 starts at 1.
  if (sustain == i + 1) mode = kMarkSustain;
  else if (mode == kMarkSustain) mode = kMarkNeither;
  if (release == i + 1) mode = kMarkRelease;
  else if (mode == kMarkRelease) mode = kMarkNeither;
  return mode;
}

[[noreturn]] void Fail(const char* verb, const std::string& path, const std::string& reason) {
  throw WaveFileError(std::string("cannot ") + verb + " " + path + ": " + reason);
}

// Rounds up: 0 bytes need no sector, 1024 need one, 1025 need two.
constexpr std::uint32_t SectorsFor(std::size_t bytes) {
  return static_cast<std::uint32_t>((bytes + kVoiceFileSector - 1) / kVoiceFileSector);
}

}  // namespace

bool IsVoiceFileName(std::string_view path) {
  // The extension starts at the last dot of the file name; a file named just ".fzv" has none and
  // is not taken for a voice.
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".fzv";
}

VoiceParameterBlock NewVoiceBlock(std::uint32_t samples) {
  VoiceParameterBlock b{};
  Write32(b, kWaveEnd, samples);
  Write32(b, kRangeEnd, samples);
  Write16(b, kPlaybackMode, kPlainPlayback);
  for (std::uint32_t i = 0; i < kLoops; ++i) {
    // Start equal to end is what WaveOfVoice reads as a loop not in use.
    Write32(b, LoopStartAt(i), samples);
    Write32(b, LoopEndAt(i), samples);
    Write16(b, LoopMarkAt(i), kNewLoopMark);
  }
  NewEnvelope(b, kAmplifierEnvelope);
  NewEnvelope(b, kFilterEnvelope);
  b[kLfoWave] = kNewLfoWave;
  b[kLfoRate] = kNewLfoRate;
  b[kHighestKey] = kNewHighestKey;
  b[kLowestKey] = kNewLowestKey;
  b[kUnityNote] = kNoteWithoutSampler;
  return b;
}

std::uint8_t RateCodeFor(std::uint32_t samplesPerSec) {
  // 48000 gives code 0, 22050 code 1 and 11025 code 2. A value above 0x7FFFFFFF turns negative
  // here and gets code 2.
  const auto rate = static_cast<std::int32_t>(samplesPerSec);  // compared as the driver does, signed
  if (rate > 27000) return 0;
  if (rate > 13500) return 1;
  return 2;
}

// Not an exact inverse of RateCodeFor: 22050 Hz becomes code 1, which reads back as 18000. The 0
// for an unknown code is a signal that WaveOfVoice tests, not a rate to store.
std::uint32_t RateOfCode(std::uint8_t rateCode) {
  switch (rateCode) {
    case 0: return 36000;
    case 1: return 18000;
    case 2: return 9000;
    default: return 0;
  }
}

std::uint32_t SamplePeriodOf(std::uint32_t samplesPerSec) {
  using platform::Real48;
  // Goes through kHz in Real48 arithmetic: 36000 / 1000 = 36, and 1000000 / 36 = 27777.8, rounded
  // to 27778 ns. A rate of 0 would divide by zero, so its period is set to 1.
  Real48 q = Real48::FromInt(static_cast<std::int32_t>(samplesPerSec)) / Real48::FromInt(1000);
  Real48 period = q.IsZero() ? Real48::FromInt(1) : Real48::FromInt(1000000) / q;
  return static_cast<std::uint32_t>(period.Round());
}

std::int64_t VoiceLength(const VoiceParameterBlock& block) {
  // The unsigned difference may wrap, and the cast makes it negative again: start 100 and end 40
  // give -60, not a huge length.
  return static_cast<std::int32_t>(Read32(block, kWaveEnd) - Read32(block, kWaveStart));
}

Wave WaveOfVoice(const VoiceParameterBlock& block, std::span<const std::int16_t> samples, bool* unknownRate) {
  Wave w;
  w.channels = 1;
  w.bitsPerSample = 16;
  const std::uint32_t rate = RateOfCode(block[kRateCode]);
  if (unknownRate) *unknownRate = rate == 0;
  w.samplesPerSec = rate != 0 ? rate : kRateOfUnknownCode;

  // A negative length becomes 0 and one beyond the span is cut to it, so the loop below stays
  // inside `samples`.
  const auto length = static_cast<std::size_t>(std::clamp<std::int64_t>(VoiceLength(block), 0, samples.size()));
  w.data.resize(2 * length);
  for (std::size_t n = 0; n < length; ++n) {
    w.data[2 * n] = static_cast<std::uint8_t>(samples[n]);
    // Low byte first: -2 is 0xFFFE and is stored as FE, FF.
    w.data[2 * n + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(samples[n]) >> 8);
  }

  std::string name;
  for (std::uint32_t k = kName; k < kName + kNameRead && block[k] != 0; ++k) name += static_cast<char>(block[k]);
  // For a name of spaces alone the search gives npos, and npos + 1 is 0, so the whole name goes.
  // The wave then has an empty name rather than none, and VoiceBlockOf will not use its fallback
  // for it.
  name.erase(name.find_last_not_of(' ') + 1);
  w.name = name;

  Sampler s;
  s.manufacturer = kCasioManufacturer;
  s.samplePeriod = SamplePeriodOf(w.samplesPerSec);
  s.unityNote = block[kUnityNote];
  s.smpteFormat = kSmpteFormat30;
  s.loopCount = host::loop::kEntries;
  w.sampler = s;

  LoopMarks marks;
  // An entry is pushed for unused loops too, so that entry i stays FZ-1 loop i + 1, the numbering
  // the marks rely on. If several loops carry the same mark, the last one counts.
  for (std::uint32_t i = 0; i < kLoops; ++i) {
    const std::uint32_t start = Read24(block, LoopStartAt(i));
    const std::uint32_t end = Read24(block, LoopEndAt(i));
    const std::uint16_t mode = Read16(block, LoopMarkAt(i));
    if (mode == kMarkSustain) marks.sustain = static_cast<std::uint16_t>(i + 1);
    if (mode == kMarkRelease) marks.release = static_cast<std::uint16_t>(i + 1);
    Loop l = start == end ? UnusedLoop(i) : Loop{host::loop::kFirstIdentifier + i, host::loop::kTypeForward, start, end, 0, 0};
    w.loops.push_back(l);
  }
  w.marks = marks;
  w.parameterBlock = block;
  return w;
}

VoiceParameterBlock VoiceBlockOf(const Wave& wave, std::uint32_t samples, LoopMarks marks,
                                 std::string_view fallbackName, VoiceParameterBlock b) {
  // The name: the wave's first 12 bytes (a zero among them ends it), else the fallback's.
  std::string_view name = wave.name ? std::string_view(*wave.name) : fallbackName;
  // Without a zero in the name, find gives npos, the largest size, and the other two limits
  // decide.
  name = name.substr(0, std::min<std::size_t>({name.size(), kNameWritten, name.find('\0')}));
  // All 14 bytes are cleared first, or the tail of a longer name in the base block would show
  // after a shorter new one. With at most 12 characters copied, a zero always follows them.
  std::fill_n(b.begin() + kName, kNameBytes, std::uint8_t{0});
  std::copy(name.begin(), name.end(), b.begin() + kName);

  b[kRateCode] = RateCodeFor(wave.samplesPerSec);
  Write32(b, kWaveStart, 0);
  Write32(b, kRangeStart, 0);
  Write32(b, kWaveEnd, samples);
  Write32(b, kRangeEnd, samples);
  b[kUnityNote] = wave.sampler ? static_cast<std::uint8_t>(wave.sampler->unityNote) : kNoteWithoutSampler;

  for (std::uint32_t i = 0; i < kLoops; ++i) {
    // Entries the wave lacks or marks empty keep this start = end at the sample's end.
    std::uint32_t start = samples, end = samples;
    if (i < wave.loops.size() && wave.loops[i].type != host::loop::kTypeEmpty) {
      start = wave.loops[i].start;
      end = wave.loops[i].end;
    }
    Write32(b, LoopStartAt(i), start);
    Write32(b, LoopEndAt(i), end);
    // The old mark is read from the base block, so a value that is neither sustain nor release
    // survives the write.
    Write16(b, LoopMarkAt(i), MarkedMode(Read16(b, LoopMarkAt(i)), i, marks.sustain, marks.release));
  }
  return b;
}

std::vector<std::uint8_t> EncodeVoiceFile(const Wave& wave, const std::string& path, int channel) {
  VoiceFile voice;
  voice.samples = SentSamples(wave, channel);
  if (voice.samples.empty()) Fail("write", path, "the wave holds no sample frames; a voice file needs one at least");
  if (voice.samples.size() > kMaxVoiceSamples)
    Fail("write", path, std::to_string(voice.samples.size()) + " frames; an FZ-1 voice holds at most " +
                            std::to_string(kMaxVoiceSamples));
  const auto n = static_cast<std::uint32_t>(voice.samples.size());
  const VoiceParameterBlock base = wave.parameterBlock.value_or(NewVoiceBlock(n));
  // VoiceBlockOf works on its own copy, so `base` is still the original block for the comparison
  // below.
  voice.block = VoiceBlockOf(wave, n, DefaultMarks(wave), std::filesystem::path(path).stem().string(), base);
  // A wave written back as it was read keeps its block, also where the mapping would have
  // put a field otherwise and the receive cannot tell.
  if (wave.parameterBlock && VoiceLength(base) == n) {
    // Both blocks are turned into waves over the same samples to see whether they mean the same to
    // a receive. An unused loop stored as 0, 0 is rewritten as n, n, yet both read as an unused
    // entry, so the original bytes win. A changed name or loop makes the waves differ, and the new
    // block stays.
    Wave before = WaveOfVoice(base, voice.samples), after = WaveOfVoice(voice.block, voice.samples);
    // The kept blocks must go first: they are part of Wave's equality, and would make the waves
    // differ wherever the bytes do.
    before.parameterBlock.reset();
    after.parameterBlock.reset();
    if (before == after) voice.block = base;
  }
  return EncodeVoiceFile(voice);
}

std::vector<std::uint8_t> EncodeVoiceFile(const VoiceFile& voice) {
  // One sector for the block plus the samples' sectors, zeroed so that the padding needs no step
  // of its own. 700 samples are 1400 bytes, two sectors, so the file is 3072 bytes.
  std::vector<std::uint8_t> bytes(kVoiceFileSector * (1 + SectorsFor(2 * voice.samples.size())), 0);
  std::copy(voice.block.begin(), voice.block.end(), bytes.begin());
  for (std::size_t n = 0; n < voice.samples.size(); ++n) {
    const auto v = static_cast<std::uint16_t>(voice.samples[n]);
    bytes[kVoiceFileSector + 2 * n] = static_cast<std::uint8_t>(v);
    bytes[kVoiceFileSector + 2 * n + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return bytes;
}

VoiceFile DecodeVoiceFile(std::span<const std::uint8_t> bytes, const std::string& path) {
  VoiceFile voice;
  if (bytes.size() < voice_block::kSize)
    Fail("read", path, "it is " + std::to_string(bytes.size()) + " bytes long, shorter than a voice's " +
                           std::to_string(voice_block::kSize) + "-byte parameter block");
  std::copy_n(bytes.begin(), voice_block::kSize, voice.block.begin());
  const std::int64_t length = VoiceLength(voice.block);
  const std::string addresses = "wave start " + std::to_string(Read32(voice.block, kWaveStart)) + ", wave end " +
                                std::to_string(Read32(voice.block, kWaveEnd));
  if (length <= 0) Fail("read", path, "its voice holds no sample (" + addresses + ")");
  if (length > kMaxVoiceSamples)
    Fail("read", path, "its voice is " + std::to_string(length) + " samples long (" + addresses +
                           "), more than an FZ-1 holds (" + std::to_string(kMaxVoiceSamples) + ")");
  // Guards the unsigned subtraction for a file that ends within its first sector. An odd last byte
  // is dropped. The padding may be missing: 700 samples need 2424 bytes, not the full 3072.
  const std::size_t present = bytes.size() > kVoiceFileSector ? (bytes.size() - kVoiceFileSector) / 2 : 0;
  // The cast to unsigned holds because lengths of 0 or less were refused above.
  if (static_cast<std::uint64_t>(length) > present)
    Fail("read", path, "its voice is " + std::to_string(length) + " samples long (" + addresses +
                           "), the file holds " + std::to_string(present));
  voice.samples.resize(static_cast<std::size_t>(length));
  for (std::size_t n = 0; n < voice.samples.size(); ++n)
    voice.samples[n] = static_cast<std::int16_t>(bytes[kVoiceFileSector + 2 * n] | bytes[kVoiceFileSector + 2 * n + 1] << 8);
  return voice;
}

WaveFileContents VoiceFileContents(const VoiceFile& voice) {
  WaveFileContents contents;
  bool unknownRate = false;
  contents.wave = WaveOfVoice(voice.block, voice.samples, &unknownRate);
  WaveFileFacts& facts = contents.facts;
  facts.container = "FZ-1 voice";
  facts.sampleFormat = "16-bit integer";
  // Both counts are equal because DecodeVoiceFile refuses a file with fewer samples than its block
  // claims.
  facts.framesClaimed = facts.framesPresent = contents.wave.Frames();
  // An unknown rate code is reported as a fact and does not stop the load.
  if (unknownRate)
    facts.blockProblem = "its rate code " + std::to_string(voice.block[kRateCode]) +
                         " is none of the FZ-1's (0, 1, 2); taken as " + std::to_string(kRateOfUnknownCode) + " Hz";
  return contents;
}

WaveFileContents ReadVoiceFile(const std::string& path) {
  // The longest file a voice can need, and a sector more of slack: anything longer is none.
  constexpr std::uintmax_t kLongest = kVoiceFileSector * (2 + SectorsFor(2 * std::size_t{kMaxVoiceSamples}));
  std::error_code ec;
  // Asked first because opening a folder as a stream can succeed on some systems and fail only at
  // the read. With `ec` a missing path does not throw here; the open below reports it.
  if (std::filesystem::is_directory(path, ec)) Fail("read", path, "it is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("read", path, std::string(std::strerror(errno)));
  std::vector<std::uint8_t> bytes;
  char chunk[65536];
  // The last, short chunk makes read fail but leaves its bytes in gcount, so the second test keeps
  // them; the next pass gets 0 and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    // Checked after each chunk, so an endless or huge file is given up at most one chunk past the
    // limit of 2099200 bytes.
    if (bytes.size() > kLongest) Fail("read", path, "it is longer than any FZ-1 voice file");
  }
  // Reaching the end also stops the loop, so only bad() tells a real read error from it.
  if (in.bad()) Fail("read", path, "a read error");
  return VoiceFileContents(DecodeVoiceFile(bytes, path));
}

}  // namespace hostapp
