// The FZ-1's System Exclusive messages: their layouts and the codes that carry bytes and
// samples in data messages. Pure functions with no driver state, shared by the driver's
// message set and transfers and by the virtual FZ-1.
//
// Every message in both directions starts with the same header:
//
//   byte  value            meaning
//    0    0xF0             start of System Exclusive
//    1    0x44             Casio's manufacturer id
//    2    0x02             fixed
//    3    0x00             fixed
//    4    0x70 + channel   channel 0..15 (MIDI channels 1..16)
//    5    type             see MessageType
//
//   type  message              length  layout after the header
//   0x72  acknowledge            7     6: F7
//   0x71  end                    7     6: F7
//   0x7F  remote mode request   11     6: 00  7: voice  8: argument  9: mode  10: F7
//   0x70  open request          16     6: argument a  7: 00  8: argument b
//                                      9..12: chunk count, bits 0-3, 4-7, 8-11, 12-15
//                                      13: 00  14: voice  15: F7
//   0x74  data message         136     6..133: 128 nibbles  134: checksum  135: F7
//   0x73  error reply           (the FZ-1 rejects a request; not examined further)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fz1::sysex {

inline constexpr std::uint8_t kSysexStart = 0xF0;
inline constexpr std::uint8_t kSysexEnd = 0xF7;
inline constexpr std::uint8_t kCasioId = 0x44;
inline constexpr std::uint8_t kHeaderByte2 = 0x02;
inline constexpr std::uint8_t kHeaderByte3 = 0x00;
inline constexpr std::uint8_t kChannelBase = 0x70;

enum MessageType : std::uint8_t {
  kOpenRequest = 0x70,
  kEndMessage = 0x71,
  kAcknowledge = 0x72,
  kErrorReply = 0x73,
  kDataMessage = 0x74,
  kRemoteRequest = 0x7F,
};

// Offsets shared by every message.
inline constexpr std::size_t kHeaderSize = 5;
inline constexpr std::size_t kChannelAt = 4;
inline constexpr std::size_t kTypeAt = 5;

// Acknowledge and end message.
inline constexpr std::size_t kShortMessageSize = 7;
inline constexpr std::size_t kShortEndAt = 6;

// Remote mode request.
namespace remote_request {
inline constexpr std::size_t kSize = 11;
inline constexpr std::size_t kZeroAt = 6;
inline constexpr std::size_t kVoiceAt = 7;
inline constexpr std::size_t kArgumentAt = 8;
inline constexpr std::size_t kModeAt = 9;
inline constexpr std::size_t kEndAt = 10;
inline constexpr std::uint8_t kSaveMode = 0x00;  // the FZ-1 sends
inline constexpr std::uint8_t kLoadMode = 0x01;  // the FZ-1 receives
}  // namespace remote_request

// Open request.
namespace open_request {
inline constexpr std::size_t kSize = 16;
inline constexpr std::size_t kArgumentAAt = 6;
inline constexpr std::size_t kZeroAt = 7;
inline constexpr std::size_t kArgumentBAt = 8;
inline constexpr std::size_t kChunkCountAt = 9;  // four nibbles, lowest first
inline constexpr std::size_t kChunkCountNibbles = 4;
inline constexpr std::size_t kZero2At = 13;
inline constexpr std::size_t kVoiceAt = 14;
inline constexpr std::size_t kEndAt = 15;
}  // namespace open_request

// Data message.
namespace data {
inline constexpr std::size_t kSize = 136;
inline constexpr std::size_t kPayloadAt = 6;
inline constexpr std::size_t kPayloadSize = 128;  // nibbles
inline constexpr std::size_t kChecksumAt = 134;
inline constexpr std::size_t kEndAt = 135;
inline constexpr std::size_t kBytes = 64;    // bytes carried in byte code
inline constexpr std::size_t kSamples = 32;  // 16-bit samples carried in sample code
}  // namespace data

using Payload = std::array<std::uint8_t, data::kPayloadSize>;

// Byte 4 of the header. The channel is masked to 0..15, so no value can make it a status
// byte other than 0x70..0x7F inside a SysEx message.
constexpr std::uint8_t ChannelByte(std::uint8_t channel) {
  return static_cast<std::uint8_t>(kChannelBase + (channel & 0x0F));
}

// Writes the five header bytes.
constexpr void PutHeader(std::span<std::uint8_t, kHeaderSize> out, std::uint8_t channel) {
  out[0] = kSysexStart;
  out[1] = kCasioId;
  out[2] = kHeaderByte2;
  out[3] = kHeaderByte3;
  out[kChannelAt] = ChannelByte(channel);
}

// Byte code: byte m travels as payload nibbles 2m (low) and 2m + 1 (high).
constexpr Payload EncodeBytes(std::span<const std::uint8_t, data::kBytes> bytes) {
  Payload payload{};
  for (std::size_t m = 0; m < data::kBytes; ++m) {
    payload[2 * m] = bytes[m] & 0x0F;
    payload[2 * m + 1] = static_cast<std::uint8_t>(bytes[m] >> 4);
  }
  return payload;
}

// The inverse of EncodeBytes: high * 16 + low, kept in 8 bits (nibble bytes above 15 are
// not refused; their excess is cut off as the FZ-1's data is taken on trust).
constexpr std::array<std::uint8_t, data::kBytes> DecodeBytes(
    std::span<const std::uint8_t, data::kPayloadSize> payload) {
  std::array<std::uint8_t, data::kBytes> bytes{};
  for (std::size_t m = 0; m < data::kBytes; ++m) {
    bytes[m] = static_cast<std::uint8_t>(payload[2 * m + 1] * 16 + payload[2 * m]);
  }
  return bytes;
}

// Sample code: sample s travels as nibbles 4s..4s + 3 holding its bits 0-3, 4-7, 8-11 and
// 12-15; the byte code of the samples stored low byte first.
constexpr Payload EncodeSamples(std::span<const std::int16_t, data::kSamples> samples) {
  std::array<std::uint8_t, data::kBytes> bytes{};
  for (std::size_t s = 0; s < data::kSamples; ++s) {
    const auto v = static_cast<std::uint16_t>(samples[s]);
    bytes[2 * s] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[2 * s + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return EncodeBytes(bytes);
}

constexpr std::array<std::int16_t, data::kSamples> DecodeSamples(
    std::span<const std::uint8_t, data::kPayloadSize> payload) {
  const auto bytes = DecodeBytes(payload);
  std::array<std::int16_t, data::kSamples> samples{};
  for (std::size_t s = 0; s < data::kSamples; ++s) {
    samples[s] = static_cast<std::int16_t>(bytes[2 * s] | (bytes[2 * s + 1] << 8));
  }
  return samples;
}

// The checksum of a data message: (0 - S) AND 0x7F, S the 8-bit sum of the payload, so
// payload and checksum add up to a multiple of 128.
constexpr std::uint8_t Checksum(std::span<const std::uint8_t, data::kPayloadSize> payload) {
  std::uint8_t sum = 0;
  for (std::uint8_t nibble : payload) sum = static_cast<std::uint8_t>(sum + nibble);
  return static_cast<std::uint8_t>((0 - sum) & 0x7F);
}

// A whole data message: header, type, payload, checksum, F7.
constexpr std::array<std::uint8_t, data::kSize> DataMessage(std::uint8_t channel,
                                                            const Payload& payload) {
  std::array<std::uint8_t, data::kSize> message{};
  PutHeader(std::span<std::uint8_t, kHeaderSize>(message.data(), kHeaderSize), channel);
  message[kTypeAt] = kDataMessage;
  for (std::size_t i = 0; i < data::kPayloadSize; ++i) message[data::kPayloadAt + i] = payload[i];
  message[data::kChecksumAt] = Checksum(payload);
  message[data::kEndAt] = kSysexEnd;
  return message;
}

// The payload of a received data message; bytes beyond the end of `message` read as 0,
// as the unfilled part of a zeroed reply buffer does.
constexpr Payload PayloadOf(std::span<const std::uint8_t> message) {
  Payload payload{};
  for (std::size_t i = 0; i < data::kPayloadSize && data::kPayloadAt + i < message.size(); ++i) {
    payload[i] = message[data::kPayloadAt + i];
  }
  return payload;
}

// Whether a received data message's checksum byte is the one its payload gives, by the rule
// of the driver's own messages; a byte beyond the end of `message` reads as 0.
constexpr bool ChecksumHolds(std::span<const std::uint8_t> message) {
  const std::uint8_t checksum = data::kChecksumAt < message.size() ? message[data::kChecksumAt] : 0;
  return checksum == Checksum(PayloadOf(message));
}

}  // namespace fz1::sysex
