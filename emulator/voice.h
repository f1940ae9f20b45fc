// One voice of the virtual FZ-1: the payloads of its sixteen parameter dump messages and its
// sample data.
//
// The first three payloads are the 192-byte voice image; the instrument reads the fields
// below from it. The other thirteen payloads are carried as they are and never interpreted.
//
//   image bytes  field           width
//   0..3         sampleStart     32    start address, in samples
//   4..7         sampleEnd       32    end address; length = sampleEnd - sampleStart
//   8..11        rangeStart      32
//   12..15       rangeEnd        32
//   20+4i        loopStart[i]    32    i = 0..7
//   52+4i        loopEnd[i]      32
//   100+2i       loopMode[i]     16    0 sustain, 1024 release, 1 neither
//   176          unityNote        8    MIDI key of the recorded pitch
//   177          rateCode         8    0 36000 Hz, 1 18000 Hz, 2 9000 Hz
//   178..191     voiceName       14    characters, zero-filled
// Multi-byte fields are little-endian. Addresses count from the voice's own first sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

constexpr int kVoiceCount = 64;
constexpr std::size_t kParameterMessages = 16;
constexpr std::size_t kImageMessages = 3;
constexpr std::size_t kPayloadBytes = 64;
constexpr std::size_t kImageBytes = kImageMessages * kPayloadBytes;  // 192
constexpr int kLoopCount = 8;

// The image's offsets as the instrument reads them, the virtual FZ-1's own: a model of the
// instrument that shares no header with the driver it answers, so that a wrong offset on one
// side shows as a failed transfer. The driver's and the host's copies are held to agreement
// with these by fz1_files/tests/voice_block_test.cpp.
namespace image {
constexpr std::size_t kSampleStart = 0;
constexpr std::size_t kSampleEnd = 4;
constexpr std::size_t kRangeStart = 8;
constexpr std::size_t kRangeEnd = 12;
constexpr std::size_t kLoopStart = 20;  // + 4 i
constexpr std::size_t kLoopEnd = 52;    // + 4 i
constexpr std::size_t kLoopMode = 100;  // + 2 i
constexpr std::size_t kUnityNote = 176;
constexpr std::size_t kRateCode = 177;
constexpr std::size_t kVoiceName = 178;
constexpr std::size_t kVoiceNameLength = 14;

constexpr std::uint16_t kSustainMode = 0;
constexpr std::uint16_t kReleaseMode = 1024;
constexpr std::uint16_t kNoMode = 1;

enum RateCode : std::uint8_t { k36000Hz = 0, k18000Hz = 1, k9000Hz = 2 };
}  // namespace image

using Payload = std::array<std::uint8_t, kPayloadBytes>;
using VoiceImage = std::array<std::uint8_t, kImageBytes>;

struct Voice {
  std::array<Payload, kParameterMessages> payloads{};
  std::vector<std::int16_t> samples;

  // The first three payloads as one 192-byte image, and back.
  VoiceImage Image() const;
  void SetImage(const VoiceImage& image);

  std::uint32_t Read32(std::size_t at) const;
  std::uint16_t Read16(std::size_t at) const;
  std::uint8_t Read8(std::size_t at) const;
  void Write32(std::size_t at, std::uint32_t value);
  void Write16(std::size_t at, std::uint16_t value);
  void Write8(std::size_t at, std::uint8_t value);

  // sampleEnd - sampleStart as a signed count, 0 when negative.
  std::int64_t ImageLength() const;
  std::string Name() const;
  void SetName(std::string_view name);

  bool operator==(const Voice&) const = default;
};

// A voice slot that holds nothing: no samples, sampleStart = sampleEnd = 0, every loop
// start = end = 0 and marked neither, unity note 60, 36000 Hz, no name, and the other
// thirteen payloads zero. A receive of it shows a length of 0.
Voice BlankVoice();

// The sampling rate of a rate code, 0 for codes the FZ-1 does not have.
int RateOfCode(std::uint8_t rateCode);

}  // namespace emulator
