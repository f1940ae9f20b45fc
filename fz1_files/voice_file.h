// FZ-1 voice files (.fzv), the voice parameter block they hold, the head that circulating
// FZ-1 files carry, and the one rule by which every reader of the FZ-1's files takes a voice.
//
// A voice file is the voice's 192-byte parameter block, zeros to byte 999, the 16-byte head,
// zeros to the end of the first 1024-byte sector, then the samples (16-bit signed,
// little-endian) from wave start to wave end, then zeros to the end of the last sector. All
// numbers are little-endian.
//
//   block bytes  field                     a new voice        mapped (read / written)
//     0..3       wave start                0                  read / 0
//     4..7       wave end                  the length         length = end - start / the length
//     8..11      range start               0                  checked / 0
//    12..15      range end                 the length         checked / the length
//    16..17      playback mode             0x01D7
//    18          sustain loop number       8 (none)           0-7, 8 none / the sustain mark
//    19          end loop number           8 (all)            0-7, 8 all / the release mark
//    20 + 4i     loop i start (i = 0..7)                      low 24 bits / whole; the top 8
//                                                             bits ("loop fine") kept
//    52 + 4i     loop i end                                   low 24 bits / whole; the top bit
//                                                             (skip) kept
//    84 + 2i     loop i crossfade          0
//   100 + 2i     loop i time               100                see the marks below
//   116..117     pitch offset              0
//   118, 119     filter, resonance         0, 0
//   120, 121     amplifier envelope sustain and end step   0, 7
//   122..129     amplifier envelope rates  127, then 192 x 7
//   130..137     amplifier envelope levels 255, then 0 x 7
//   138..155     the filter envelope, laid out as the amplifier's, with the same values
//   156..157     LFO delay                 0
//   158..160     LFO wave, attack, rate    128, 0, 64
//   161..173     LFO depths, velocity and key follow   0
//   174, 175     highest, lowest key       96, 36
//   176          unity note                60                 MIDI key / the sampler's, else 60
//   177          rate code                 0                  0 36000 Hz, 1 18000, 2 9000
//   178..191     name                      12 spaces, 0, 0    up to 13, to a zero, trailing
//                                                             spaces dropped / 12 characters
//                                                             padded with spaces, then 0, 0
//
// The marks. The instrument's own record of them is bytes 18 and 19: a voice sustains on
// the loop that byte 18 names, and its loops run in a chain from loop 0 to the end loop of
// byte 19, which is its release loop when that loop's time is 1024. It also writes the loop
// times as the driver reads them over MIDI (0 on the sustain loop, 1024 on the release
// loop). A file is read by the bytes (a mark on a loop in no use is none) and written in
// both forms so that they agree: byte 18 the sustain loop, its time 0 (1024 when it is also
// the release loop); byte 19 the release loop, its time 1024; 8 for a mark that is none.
// Times of 0 or 1024 on other loops become 1, as the driver's send leaves them; other
// times stay as the block had them.
//
// The one rule for a voice, whoever reads it (a voice file, a full dump, a disk): a voice
// is refused, named, when it holds no sample, more than the instrument's memory, samples
// beyond what the file holds, or a rate code other than 0-2. A loop of the chain (loop 0 up
// to the end loop) that does not lie within the voice's range (wave start <= range start <=
// loop start <= loop end <= range end <= wave end) is dropped with a warning; a loop past
// the chain that does not is dropped without one, as the instrument never plays it. A loop
// end equal to the range end is normal; one at the wave end is the voice's last frame.
//
// The other mapped fields follow the driver's own translation of a voice image, so a voice
// read from a file is the wave a receive of that voice gives: a loop not in use travels as
// start = end (the write puts both at the sample's end; the read makes it an entry in no
// use), the rate code is 0 above 27000 Hz, 1 above 13500 Hz, else 2. Every other field keeps
// the block the wave was read from, or takes a new voice's value; and a wave written back
// unchanged keeps its block byte for byte, even where a write would map a field otherwise
// (an unused loop at 0 rather than at the end).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wave/sound_file.h"
#include "wave/wave.h"

namespace hostapp {

// The block's offsets, the host's copy of them. The driver holds the same in its voice image
// (fz1/voice_image.h), but the host's side of the floors may not include the driver's
// transfers, and the FZ-1's files name more fields than a transfer maps; the virtual FZ-1
// holds its own as the instrument's (emulator/voice.h). fz1_files/tests/voice_block_test.cpp
// holds the three to agreement on every offset they share.
namespace voice_block {
inline constexpr std::uint32_t kSize = 192;
inline constexpr std::uint32_t kWaveStart = 0;
inline constexpr std::uint32_t kWaveEnd = 4;
inline constexpr std::uint32_t kRangeStart = 8;
inline constexpr std::uint32_t kRangeEnd = 12;
inline constexpr std::uint32_t kPlaybackMode = 16;
inline constexpr std::uint32_t kSustainLoopNumber = 18;
inline constexpr std::uint32_t kEndLoopNumber = 19;
inline constexpr std::uint32_t kLoops = 8;
inline constexpr std::uint32_t LoopStartAt(std::uint32_t i) { return 20 + 4 * i; }
inline constexpr std::uint32_t LoopEndAt(std::uint32_t i) { return 52 + 4 * i; }
inline constexpr std::uint32_t LoopCrossfadeAt(std::uint32_t i) { return 84 + 2 * i; }
inline constexpr std::uint32_t LoopMarkAt(std::uint32_t i) { return 100 + 2 * i; }
inline constexpr std::uint32_t kPitchOffset = 116;
inline constexpr std::uint32_t kFilter = 118;
inline constexpr std::uint32_t kResonance = 119;
inline constexpr std::uint32_t kAmplifierEnvelope = 120;  // sustain step, end step, 8 rates, 8 levels
inline constexpr std::uint32_t kFilterEnvelope = 138;     // the same layout
inline constexpr std::uint32_t kEnvelopeSustainStep = 0;
inline constexpr std::uint32_t kEnvelopeEndStep = 1;
inline constexpr std::uint32_t kEnvelopeRates = 2;
inline constexpr std::uint32_t kEnvelopeLevels = 10;
inline constexpr std::uint32_t kEnvelopeSteps = 8;
inline constexpr std::uint32_t kLfoDelay = 156;
inline constexpr std::uint32_t kLfoWave = 158;
inline constexpr std::uint32_t kLfoAttack = 159;
inline constexpr std::uint32_t kLfoRate = 160;
inline constexpr std::uint32_t kLfoDepths = 161;          // pitch, amplifier, filter, resonance
inline constexpr std::uint32_t kFollowDepths = 165;       // velocity and key follow, 9 bytes
inline constexpr std::uint32_t kHighestKey = 174;
inline constexpr std::uint32_t kLowestKey = 175;
inline constexpr std::uint32_t kUnityNote = 176;
inline constexpr std::uint32_t kRateCode = 177;
inline constexpr std::uint32_t kName = 178;
inline constexpr std::uint32_t kNameBytes = 14;
inline constexpr std::uint32_t kNameRead = 13;     // bytes 178..190; 191 is never read
inline constexpr std::uint32_t kNameWritten = 12;  // the characters a send takes of a name

// Loop times as marks: the driver's over MIDI, and the instrument's beside bytes 18 and 19.
inline constexpr std::uint16_t kMarkSustain = 0;
inline constexpr std::uint16_t kMarkRelease = 1024;
inline constexpr std::uint16_t kMarkNeither = 1;
// Byte 18 for no sustain loop, byte 19 for a chain of all eight loops.
inline constexpr std::uint8_t kNoLoopNumber = 8;
}  // namespace voice_block

// The 16-byte head at byte 1000 of a circulating file's first sector (past a voice file's
// block, past the effects of a full dump's first sector). The instrument ignores it; other
// tools refuse a file without it.
//
//   head bytes  field
//     0..3      the mark 0x1C679068
//     4..5      the version, 1
//     6         the file's type: 0 full dump, 1 voice, 2 bank, 3 effects
//     7, 8      its bank count, its voice count
//     9         0
//    10..11     the count of its 1024-byte blocks
//    12..13     the count of its wave blocks
//    14..15     0
namespace file_head {
inline constexpr std::uint32_t kAt = 1000;
inline constexpr std::uint32_t kBytes = 16;
inline constexpr std::uint32_t kMark = 0;
inline constexpr std::uint32_t kVersion = 4;
inline constexpr std::uint32_t kType = 6;
inline constexpr std::uint32_t kBanks = 7;
inline constexpr std::uint32_t kVoices = 8;
inline constexpr std::uint32_t kBlocks = 10;
inline constexpr std::uint32_t kWaveBlocks = 12;
inline constexpr std::uint32_t kMarkValue = 0x1C679068;
inline constexpr std::uint16_t kVersionValue = 1;
}  // namespace file_head

// The kinds of FZ-1 file, as the head (and a disk's directory) numbers them.
enum class Fz1FileType : std::uint8_t { kFullDump = 0, kVoice = 1, kBank = 2, kEffects = 3 };

struct FileHead {
  Fz1FileType type = Fz1FileType::kVoice;
  std::uint8_t banks = 0;
  std::uint8_t voices = 0;
  std::uint16_t blocks = 0;
  std::uint16_t waveBlocks = 0;
  bool operator==(const FileHead&) const = default;
};
// The head of a file's bytes, when its first sector carries one.
std::optional<FileHead> ReadFileHead(std::span<const std::uint8_t> bytes);
// Writes the head into a file's first sector (which must be whole).
void WriteFileHead(std::span<std::uint8_t> bytes, const FileHead& head);

// A voice file's sector, and where its samples start.
inline constexpr std::uint32_t kVoiceFileSector = 1024;
// The most samples a voice holds: the expanded FZ-1's 2 MiB of 16-bit samples.
inline constexpr std::uint32_t kMaxVoiceSamples = 1u << 20;
// The longest voice file: its first sector and the sectors of the longest voice.
inline constexpr std::uint64_t kMaxVoiceFileBytes = kVoiceFileSector * (1 + 2 * std::uint64_t{kMaxVoiceSamples} / kVoiceFileSector);

// Whether a file name names a voice file (it ends in .fzv, in any case).
bool IsVoiceFileName(std::string_view path);

// The bytes of a regular file of at most `largest` bytes, opened without waiting (a FIFO
// or a device is refused before anything is read, never waited on). Throws WaveFileError
// "cannot read PATH: <reason>", the reason for a longer file "it is N bytes long, longer
// than <longest>".
std::vector<std::uint8_t> ReadBoundedFile(const std::string& path, std::uint64_t largest, std::string_view longest);

// The block of a new voice of `samples` samples, its loops not in use.
VoiceParameterBlock NewVoiceBlock(std::uint32_t samples);

// The rate code of a wave's rate, and the rate of a code (0 for a code the FZ-1 lacks).
std::uint8_t RateCodeFor(std::uint32_t samplesPerSec);
std::uint32_t RateOfCode(std::uint8_t rateCode);
// The sampler record's sample period in nanoseconds for a rate, as a receive computes it.
std::uint32_t SamplePeriodOf(std::uint32_t samplesPerSec);

// A voice's samples taken from a block: the length the block gives (wave end - wave start,
// signed), 0 or less for none.
std::int64_t VoiceLength(const VoiceParameterBlock& block);

// A voice block checked by the one rule (above) against the memory its samples lie in:
// `memorySamples` samples, the first of them at word address `memoryAddress` (a voice
// file's own samples start at its wave start; a full dump's wave memory at 0).
struct CheckedVoice {
  // Its block with the addresses made its own: wave start 0, its range and loops counted
  // from it, the loops dropped not in use (for a voice refused, the block as it is).
  VoiceParameterBlock block{};
  std::uint64_t first = 0;  // its first sample, counted in the memory
  std::uint32_t length = 0;
  std::vector<std::string> warnings;  // the loops dropped and why, and what else was wrong
  std::string refusal;                // why it cannot be read; empty when it can
};
CheckedVoice CheckVoice(const VoiceParameterBlock& block, std::uint64_t memoryAddress, std::uint64_t memorySamples,
                        std::string_view memoryName);
// The voice's name as its block holds it (up to 13 bytes, to a zero), trailing spaces dropped.
std::string VoiceNameOf(const VoiceParameterBlock& block);

// The wave of a checked voice's block: its rate, name, unity note, loops and marks, and
// `samples`, the voice's own (the block's length of them; the caller has them all).
Wave WaveOfVoice(const VoiceParameterBlock& block, std::span<const std::int16_t> samples);

// The block of a wave by the send's rules, over `base` (the wave's kept block, else a new
// voice's), with the marks `marks` (FZ-1 loop numbers, 0 none) and, for a wave without a
// name, `fallbackName` (cut to 12 characters), for a voice of `samples` samples.
VoiceParameterBlock VoiceBlockOf(const Wave& wave, std::uint32_t samples, LoopMarks marks,
                                 std::string_view fallbackName, VoiceParameterBlock base);

// What a voice file holds.
struct VoiceFile {
  VoiceParameterBlock block{};
  std::vector<std::int16_t> samples;  // the block's length of them
  std::vector<std::string> warnings;  // what the rule dropped, with why
};

// The bytes of the voice file of a wave: its samples as a send takes them (`channel` for a
// stereo wave, fz1_files/sent_voice.h), its marks or else the ones a send gives, and the block
// it keeps unless it changed. A wave without a name takes the stem of `path`. Throws
// WaveFileError "cannot write PATH: <reason>" for a wave of no frames or too many.
std::vector<std::uint8_t> EncodeVoiceFile(const Wave& wave, const std::string& path, int channel = 0);
// What a voice file of the wave leaves out, in words (as a sound format's saving says it,
// wave/saved_format.h): the right channel of a stereo wave, a rate that is no FZ-1 rate;
// empty when it keeps everything.
std::string LeftOutOfVoiceFile(const Wave& wave);
// The bytes of a voice file of a block and its samples (the block's length of them), its
// head included.
std::vector<std::uint8_t> EncodeVoiceFile(const VoiceFile& voice);

// A voice file's voice by the one rule: its checked block, and its samples when the rule
// takes it (`checked.refusal` empty). Throws WaveFileError "cannot read PATH: <reason>" for
// bytes that are no voice file: shorter than a block, longer than any voice file, a head of
// another type.
struct VoiceOfFile {
  CheckedVoice checked;
  VoiceFile voice;
};
VoiceOfFile CheckVoiceFile(std::span<const std::uint8_t> bytes, const std::string& path);
// The same, its voice refused as the file: throws WaveFileError for a voice the rule refuses.
VoiceFile DecodeVoiceFile(std::span<const std::uint8_t> bytes, const std::string& path);

// A voice file as a sound file's reading gives one (wave/sound_file.h): the wave with its
// block, and its facts (what the rule dropped in blockProblem).
WaveFileContents ReadVoiceFile(const std::string& path);
WaveFileContents VoiceFileContents(const VoiceFile& voice);

}  // namespace hostapp
