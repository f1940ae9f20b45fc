// The FZ-1 voice parameter image and its translations to and from the host's records.
//
// One 192-byte image per wave slot holds an FZ-1 voice's parameter block: a receive
// fills it from the parameter dump and maps it onto the host's WaveDesc, SamplerRecord,
// LoopTable and NameRecord (MapImageToHost); a send builds it from those records
// (MapHostToImage) and dumps it back. The table is zero at load and never cleared, so a
// send changes only the fields MapHostToImage sets and every other byte goes back to the
// FZ-1 as the last receive into that slot left it.
//
// Image layout, little-endian, addresses and lengths in 16-bit samples:
//
//   bytes        field          width  receive                send
//     0..3       sampleStart    32     read                   0
//     4..7       sampleEnd      32     length = end - start   the length
//     8..11      rangeStart     32     -                      0
//    12..15      rangeEnd       32     -                      the length
//    20 + 4i     loopStart[i]   32     low 24 bits            whole
//    52 + 4i     loopEnd[i]     32     low 24 bits            whole
//   100 + 2i     loopMode[i]    16     0 sustain, 1024 release, 1 neither; others kept
//   176          unityNote       8     MIDI key of the recorded pitch (60 without a record)
//   177          rateCode        8     0 = 36000 Hz, 1 = 18000 Hz, 2 = 9000 Hz
//   178..191     voiceName      14     at most 13 read        up to 12 written, zero-filled
//
// Loop positions. The send dialog's loop boxes show position 0 "None." and position k
// (1..8) the loop labelled k, that is loop k - 1, and keep the choice per slot
// (driver::SlotState::sustainLoopChoice and releaseLoopChoice). A receive stores the loops
// it found as those positions (found loop i as i + 1, no marked loop as 0), and a send
// marks exactly the loops the slot's choices name: so what the user sees and picks is
// what the FZ-1 gets, and "None." leaves no loop with that mark.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/real48.h"

namespace fz1 {

// The image's offsets, the driver's own: the driver stands below the host and includes
// nothing of it, so the host's FZ-1 files hold the same offsets apart
// (fz1_files/voice_file.h, hostapp::voice_block), and a test of theirs holds the two to
// agreement on every offset (fz1_files/tests/voice_block_test.cpp).
namespace image {
inline constexpr std::uint32_t kSize = 192;
inline constexpr std::uint32_t kSampleStart = 0;
inline constexpr std::uint32_t kSampleEnd = 4;
inline constexpr std::uint32_t kRangeStart = 8;
inline constexpr std::uint32_t kRangeEnd = 12;
inline constexpr std::uint32_t kLoops = 8;
inline constexpr std::uint32_t LoopStartAt(std::uint32_t i) { return 20 + 4 * i; }
inline constexpr std::uint32_t LoopEndAt(std::uint32_t i) { return 52 + 4 * i; }
inline constexpr std::uint32_t LoopModeAt(std::uint32_t i) { return 100 + 2 * i; }
inline constexpr std::uint32_t kUnityNote = 176;
inline constexpr std::uint32_t kRateCode = 177;
inline constexpr std::uint32_t kVoiceName = 178;
inline constexpr std::uint32_t kVoiceNameSize = 14;
inline constexpr std::uint32_t kReceivedNameMax = 13;  // bytes 178..190; 191 is never read

inline constexpr std::uint16_t kModeSustain = 0;
inline constexpr std::uint16_t kModeRelease = 1024;
inline constexpr std::uint16_t kModeNeither = 1;

inline constexpr std::uint8_t kRate36000 = 0;
inline constexpr std::uint8_t kRate18000 = 1;
inline constexpr std::uint8_t kRate9000 = 2;

inline constexpr std::uint8_t kDefaultUnityNote = 60;
}  // namespace image

using VoiceImage = std::array<std::uint8_t, image::kSize>;

// The four per-slot images.
extern std::array<VoiceImage, 4> voiceImages;
// The image of driver::State().currentSlot.
VoiceImage& CurrentImage();

// Samples of the transfer under way (signed: the transfers stop when no longer above 0).
extern std::int32_t totalSamples;
extern std::int32_t remainingSamples;
// The most samples a voice can hold: the expanded FZ-1's 2 MiB of 16-bit samples. A received
// length beyond it is no voice of the instrument's, but replies out of step (a faulty cable
// or instrument repeating one): the host is given no such length, and the receive refuses it.
inline constexpr std::int32_t kMaxVoiceSamples = 1 << 20;
// The loop numbers 0..7 that the last MapImageToHost found carrying the sustain and the
// release mark (the highest-numbered marked loop wins); 0 also when none carries it, which
// the two flags tell apart.
extern std::uint16_t foundSustainLoop;
extern std::uint16_t foundReleaseLoop;
extern bool sustainMarkFound;
extern bool releaseMarkFound;
// Carries the voice name between the image and the host's NameRecord (at most 20).
extern std::string nameBuffer;
inline constexpr std::size_t kNameBufferMax = 20;
// The send's fallback voice name (the host wave's file name without directories and
// extension, at most 60 characters), set by the send before MapHostToImage.
extern std::string requestName;
inline constexpr std::size_t kRequestNameMax = 60;

// Accessors of the current slot's image at byte k (little-endian). An access beyond the
// image's 192 bytes throws std::out_of_range.
std::uint32_t ReadImage32(std::uint32_t k);
std::uint32_t ReadImage24(std::uint32_t k);  // byte k + 3 is not read
std::uint16_t ReadImage16(std::uint32_t k);
void WriteImage32(std::uint32_t value, std::uint32_t k);

// The image to the host's records of the current slot: WaveDesc, SamplerRecord, LoopTable
// and NameRecord, then NotifySlotChanged; sets totalSamples, remainingSamples, the found
// loops and the slot's loop choices. A negative length (sampleEnd below sampleStart) stays
// in totalSamples, so the receive reports it, but the host's dataLength becomes 0.
void MapImageToHost();
// Writes nameBuffer into the current slot's NameRecord and tells the host the slot changed.
void PutNameToHost();
// The current slot's records and the send's choices to the image; sets totalSamples.
void MapHostToImage();
// nameBuffer from the current slot's NameRecord (at most 12 bytes), else from requestName.
void GetNameFromHost();

// The sampler record's sample period in nanoseconds: 1000000 / (rate / 1000) in 6-byte
// reals, rounded halves away from zero; 1 for a rate of 0.
std::int32_t SamplePeriod(std::int32_t samplesPerSec);
// The image's rate code for a host rate (above 27000 Hz 36 kHz, above 13500 Hz 18 kHz,
// else 9 kHz), and the host rate of a received code (none for an unknown code).
std::uint8_t RateCodeFor(std::int32_t samplesPerSec);
std::optional<std::int32_t> RateOfCode(std::uint8_t rateCode);

// Loop-box positions (0 "None.", k the loop k - 1) to loop numbers and back.
std::optional<std::uint32_t> LoopOfPosition(std::uint16_t position);
std::uint16_t PositionOfLoop(std::optional<std::uint32_t> loop);

}  // namespace fz1
