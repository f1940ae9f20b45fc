// FZ-1 voice files (.fzv) and the voice parameter block they hold.
//
// A voice file is the voice's 192-byte parameter block, zeros to the end of the first
// 1024-byte sector, then the samples (16-bit signed, little-endian) from wave start to wave
// end, then zeros to the end of the last sector. All numbers are little-endian.
//
//   block bytes  field                     a new voice        mapped (read / written)
//     0..3       wave start                0                  read / 0
//     4..7       wave end                  the length         length = end - start / the length
//     8..11      range start               0                  - / 0
//    12..15      range end                 the length         - / the length
//    16..17      playback mode             0x01D7
//    18, 19      sustain, end loop number  0, 0
//    20 + 4i     loop i start (i = 0..7)                      low 24 bits / whole
//    52 + 4i     loop i end                                   low 24 bits / whole
//    84 + 2i     loop i crossfade          0
//   100 + 2i     loop i mark               100                0 sustain, 1024 release; others kept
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
//   178..191     name                      zeros              up to 13, to a zero / 12, zero-filled
//
// The mapped fields follow the driver's own translation of a voice image, so a voice read
// from a file is the wave a receive of that voice gives, and a wave written to one is the
// block a send of it leaves in the instrument: a loop not in use travels as start = end (the
// write puts both at the sample's end; the read makes it an entry in no use), the rate code
// is 0 above 27000 Hz, 1 above 13500 Hz, else 2, and the marks go on the loops the wave's
// marks name (one chosen for both carries the release mark). Names read from files lose
// trailing spaces. Every other field keeps the block the wave was read from, or takes a new
// voice's value; and a wave written back unchanged keeps its block byte for byte, even where
// a write would map a field otherwise (an unused loop at 0 rather than at the end).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostapp/wave.h"
#include "hostapp/wave_file.h"

namespace hostapp {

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

inline constexpr std::uint16_t kMarkSustain = 0;
inline constexpr std::uint16_t kMarkRelease = 1024;
inline constexpr std::uint16_t kMarkNeither = 1;
}  // namespace voice_block

// A voice file's sector, and where its samples start.
inline constexpr std::uint32_t kVoiceFileSector = 1024;
// The most samples a voice holds: the expanded FZ-1's 2 MiB of 16-bit samples.
inline constexpr std::uint32_t kMaxVoiceSamples = 1u << 20;

// Whether a file name names a voice file (it ends in .fzv, in any case).
bool IsVoiceFileName(std::string_view path);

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

// The wave of a voice, by the receive's rules, with the block kept in it. `samples` are the
// voice's, from wave start on; the wave holds the block's length of them (the caller checks
// that they are there). A rate code the FZ-1 lacks gives 36000 Hz, the rate of an empty
// slot that a receive leaves as it is, and sets *unknownRate.
Wave WaveOfVoice(const VoiceParameterBlock& block, std::span<const std::int16_t> samples,
                 bool* unknownRate = nullptr);

// The block of a wave by the send's rules, over `base` (the wave's kept block, else a new
// voice's), with the marks `marks` (FZ-1 loop numbers, 0 none) and, for a wave without a
// name, `fallbackName` (cut to 12 characters), for a voice of `samples` samples.
VoiceParameterBlock VoiceBlockOf(const Wave& wave, std::uint32_t samples, LoopMarks marks,
                                 std::string_view fallbackName, VoiceParameterBlock base);

// What a voice file holds.
struct VoiceFile {
  VoiceParameterBlock block{};
  std::vector<std::int16_t> samples;  // the block's length of them
};

// The bytes of the voice file of a wave: its samples as a send takes them (`channel` for a
// stereo wave, hostapp/sent_voice.h), its marks or else the ones a send gives, and the block
// it keeps unless it changed. A wave without a name takes the stem of `path`. Throws
// WaveFileError "cannot write PATH: <reason>" for a wave of no frames or too many.
std::vector<std::uint8_t> EncodeVoiceFile(const Wave& wave, const std::string& path, int channel = 0);
// The bytes of a voice file of a block and its samples (the block's length of them).
std::vector<std::uint8_t> EncodeVoiceFile(const VoiceFile& voice);

// A voice file's block and samples; throws WaveFileError "cannot read PATH: <reason>" for
// bytes that are none: shorter than a block, a length of 0 or less or beyond any voice, or
// more samples than the file holds.
VoiceFile DecodeVoiceFile(std::span<const std::uint8_t> bytes, const std::string& path);

// A voice file as ReadWaveFile gives a file: the wave with its block, and its facts.
WaveFileContents ReadVoiceFile(const std::string& path);
WaveFileContents VoiceFileContents(const VoiceFile& voice);

}  // namespace hostapp
