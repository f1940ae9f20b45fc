// The FZ-1's System Exclusive messages as the instrument reads and writes them: the header,
// the message types and lengths, the two nibble codes of the data message, its checksum, and
// a splitter that turns a byte stream of any split into whole messages.
//
// This is the instrument's own codec, written apart from the driver's, so that each side
// checks the other.
//
//   every message            data message (0x74), 136 bytes
//   +------+------------+    +------+--------------------------------+-----+----+
//   | 0    | F0         |    | 0..4 | header                         |     |    |
//   | 1    | 44 (Casio) |    | 5    | 74                             |     |    |
//   | 2    | 02         |    | 6..133 payload: 128 nibbles (0..15)   |     |    |
//   | 3    | 00         |    | 134  | checksum: payload + it = 0 mod 128   |    |
//   | 4    | 70+channel |    | 135  | F7                             |     |    |
//   | 5    | type       |    +------+--------------------------------+-----+----+
//   +------+------------+
//
// Byte code: byte m of 64 sits in payload nibbles 2m (low) and 2m+1 (high).
// Sample code: the byte code of 32 signed 16-bit samples stored low byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace emulator::sysex {

constexpr std::uint8_t kStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::uint8_t kCasio = 0x44;
constexpr std::uint8_t kChannelBase = 0x70;

// Offsets of the header and type byte.
constexpr std::size_t kManufacturerAt = 1;
constexpr std::size_t kFixed1At = 2;  // 0x02
constexpr std::size_t kFixed2At = 3;  // 0x00
constexpr std::size_t kChannelAt = 4;
constexpr std::size_t kTypeAt = 5;
constexpr std::size_t kHeaderLength = 5;

enum Type : std::uint8_t {
  kOpenRequest = 0x70,  // also the type of the voice announcement
  kEndMessage = 0x71,
  kAcknowledge = 0x72,
  kErrorReply = 0x73,
  kDataMessage = 0x74,
  kRemoteRequest = 0x7F,
};

// Message lengths, F0 to F7 inclusive.
constexpr std::size_t kShortLength = 7;  // acknowledge, end, error reply
constexpr std::size_t kRemoteLength = 11;
constexpr std::size_t kOpenLength = 16;
constexpr std::size_t kDataLength = 136;
constexpr std::size_t kAnnounceLength = 15;

// Remote mode request (0x7F), 11 bytes:
//   6: 00   7: voice   8: argument (1)   9: 00 remote save / 01 remote load   10: F7
constexpr std::size_t kRemoteVoiceAt = 7;
constexpr std::size_t kRemoteModeAt = 9;
constexpr std::uint8_t kRemoteSave = 0x00;
constexpr std::uint8_t kRemoteLoad = 0x01;

// Open request (0x70), 16 bytes, from the driver before a remote load:
//   6: 01   7: 00   8: 01   9..12: chunk count, 4 nibbles low first   13: 00   14: voice   15: F7
constexpr std::size_t kOpenCountAt = 9;
constexpr std::size_t kOpenVoiceAt = 14;

// Voice announcement, 15 bytes, the second reply to a remote save request:
//   5: 70   6: 01   7: 00   8: 01   9..12: the voice's length in 512-sample chunks, 4 nibbles
//   low first (rounded up)   13: voice   14: F7
constexpr std::size_t kAnnounceCountAt = 9;
constexpr std::size_t kAnnounceVoiceAt = 13;

// Data message payload and checksum.
constexpr std::size_t kPayloadAt = 6;
constexpr std::size_t kPayloadNibbles = 128;
constexpr std::size_t kChecksumAt = 134;
constexpr std::size_t kBlockBytes = 64;    // bytes a data message carries
constexpr std::size_t kBlockSamples = 32;  // 16-bit samples a data message carries
constexpr std::size_t kChunkSamples = 512; // the unit of the open request's count

using Block = std::array<std::uint8_t, kBlockBytes>;
using SampleBlock = std::array<std::int16_t, kBlockSamples>;
using Message = std::vector<std::uint8_t>;

// (0 - sum of the payload nibbles) AND 0x7F.
std::uint8_t Checksum(std::span<const std::uint8_t> payload);

// True when a 136-byte data message's payload and checksum add up to a multiple of 128.
bool ChecksumHolds(std::span<const std::uint8_t> message);

// True when every payload byte of a data message is a nibble (0 to 15).
bool PayloadIsNibbles(std::span<const std::uint8_t> message);

// The header for a channel 0..15 (0x70 + channel in byte 4).
Message Header(std::uint8_t channel, std::uint8_t type);

Message Acknowledge(std::uint8_t channel);
Message ErrorReply(std::uint8_t channel);
Message Announce(std::uint8_t channel, std::uint32_t chunkCount, std::uint8_t voice);

// A data message carrying 64 bytes in byte code, with its checksum.
Message DataMessage(std::uint8_t channel, const Block& bytes);
// A data message carrying 32 samples in sample code, with its checksum.
Message SampleMessage(std::uint8_t channel, const SampleBlock& samples);

// The 64 bytes of a data message's payload in byte code (8 bits each).
Block DecodeBlock(std::span<const std::uint8_t> message);
// The 32 samples of a data message's payload in sample code.
SampleBlock DecodeSamples(std::span<const std::uint8_t> message);

// Four nibbles low first, as the open request and the announcement carry a count.
std::uint16_t ReadNibbles16(std::span<const std::uint8_t> message, std::size_t at);

// Splits a MIDI byte stream into SysEx messages (F0 .. F7). Real-time bytes (F8..FF) inside a
// message are skipped, as MIDI allows; any other status byte ends the message unfinished and
// it is dropped; data bytes outside a message are dropped; a message longer than kMaxLength
// is dropped whole.
class SysexSplitter {
 public:
  static constexpr std::size_t kMaxLength = 1024;

  // Feeds bytes; each complete message is appended to `out`.
  void Feed(std::span<const std::uint8_t> bytes, std::vector<Message>& out);
  // Drops a message begun and not ended; returns how many of its bytes were held.
  std::size_t Reset();

 private:
  Message current_;
  bool inMessage_ = false;
  bool overflow_ = false;
};

}  // namespace emulator::sysex
