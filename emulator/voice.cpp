/*
 * Reads and writes a voice's fields in place in its parameter dump payloads, so no decoded copy
 * has to be kept in step. Field accesses end in ImageByte, and the wider ones are built from
 * bytes, low byte first, whatever the host's byte order. Offsets are not range-checked, and
 * nothing here ties the sample vector to the addresses in the image.
 */
#include "emulator/voice.h"

#include <algorithm>

namespace emulator {

namespace {
// Image byte k lives in payload k / 64, byte k % 64.
std::uint8_t& ImageByte(std::array<Payload, kParameterMessages>& p, std::size_t k) {
  // Offset 177, the rate code, is payload 2, byte 49.
  return p[k / kPayloadBytes][k % kPayloadBytes];
}
std::uint8_t ImageByte(const std::array<Payload, kParameterMessages>& p, std::size_t k) {
  return p[k / kPayloadBytes][k % kPayloadBytes];
}
}  // namespace

VoiceImage Voice::Image() const {
  VoiceImage out{};
  for (std::size_t k = 0; k < kImageBytes; ++k) out[k] = ImageByte(payloads, k);
  return out;
}

void Voice::SetImage(const VoiceImage& image) {
  for (std::size_t k = 0; k < kImageBytes; ++k) ImageByte(payloads, k) = image[k];
}

std::uint8_t Voice::Read8(std::size_t at) const { return ImageByte(payloads, at); }

std::uint16_t Voice::Read16(std::size_t at) const {
  return static_cast<std::uint16_t>(Read8(at) | (Read8(at + 1) << 8));
}

std::uint32_t Voice::Read32(std::size_t at) const {
  return static_cast<std::uint32_t>(Read16(at)) | (static_cast<std::uint32_t>(Read16(at + 2)) << 16);
}

void Voice::Write8(std::size_t at, std::uint8_t value) { ImageByte(payloads, at) = value; }

void Voice::Write16(std::size_t at, std::uint16_t value) {
  Write8(at, static_cast<std::uint8_t>(value & 0xFF));
  Write8(at + 1, static_cast<std::uint8_t>(value >> 8));
}

void Voice::Write32(std::size_t at, std::uint32_t value) {
  Write16(at, static_cast<std::uint16_t>(value & 0xFFFF));
  Write16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::int64_t Voice::ImageLength() const {
  auto start = static_cast<std::int32_t>(Read32(image::kSampleStart));
  auto end = static_cast<std::int32_t>(Read32(image::kSampleEnd));
  // Subtracting in 64 bits keeps extreme addresses from overflowing; start 100 and end 40 give
  // -60, returned as 0.
  return std::max<std::int64_t>(0, std::int64_t{end} - start);
}

std::string Voice::Name() const {
  std::string name;
  for (std::size_t i = 0; i < image::kVoiceNameLength; ++i) {
    std::uint8_t c = Read8(image::kVoiceName + i);
    // A name that fills all 14 bytes has no terminating zero, so the loop bound ends it.
    if (c == 0) break;
    name.push_back(static_cast<char>(c));
  }
  return name;
}

void Voice::SetName(std::string_view name) {
  for (std::size_t i = 0; i < image::kVoiceNameLength; ++i) {
    // Zeros overwrite the tail of a longer old name; characters past the 14th are dropped.
    Write8(image::kVoiceName + i, i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
  }
}

Voice BlankVoice() {
  Voice v;
  // Zeroed payloads would mark every loop as sustain, since that mode is 0.
  for (int i = 0; i < kLoopCount; ++i) v.Write16(image::kLoopMode + 2 * i, image::kNoMode);
  v.Write8(image::kUnityNote, 60);
  v.Write8(image::kRateCode, image::k36000Hz);
  return v;
}

int RateOfCode(std::uint8_t rateCode) {
  switch (rateCode) {
    case image::k36000Hz: return 36000;
    case image::k18000Hz: return 18000;
    case image::k9000Hz: return 9000;
    default: return 0;
  }
}

}  // namespace emulator
