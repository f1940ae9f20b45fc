/*
 * Builds and reads the instrument's SysEx messages. Outgoing messages all begin with Header; the
 * data builders then turn 64 bytes into nibbles and close with a checksum over them. Incoming
 * bytes pass through SysexSplitter, which keeps a partial message between calls, and the check and
 * decode functions work on whole messages. Apart from the splitter, nothing here holds state.
 */
#include "emulator/sysex.h"

namespace emulator::sysex {

// The byte-sized sum wraps at 256, which does no harm because 256 is a multiple of 128. A payload
// adding up to 300 leaves 44, the result is 84, and 300 + 84 = 384 = 3 * 128.
std::uint8_t Checksum(std::span<const std::uint8_t> payload) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : payload) sum = static_cast<std::uint8_t>(sum + b);
  return static_cast<std::uint8_t>((0u - sum) & 0x7Fu);
}

bool ChecksumHolds(std::span<const std::uint8_t> message) {
  // The exact length is checked first, so the fixed offsets below stay inside the message.
  if (message.size() != kDataLength) return false;
  unsigned sum = message[kChecksumAt];
  for (std::size_t i = 0; i < kPayloadNibbles; ++i) sum += message[kPayloadAt + i];
  return sum % 128 == 0;
}

bool PayloadIsNibbles(std::span<const std::uint8_t> message) {
  if (message.size() != kDataLength) return false;
  for (std::size_t i = 0; i < kPayloadNibbles; ++i) {
    if (message[kPayloadAt + i] > 0x0F) return false;
  }
  return true;
}

Message Header(std::uint8_t channel, std::uint8_t type) {
  // The mask keeps this byte within 0x70 to 0x7F; channel 16 would wrap to 0.
  return {kStart, kCasio, 0x02, 0x00, static_cast<std::uint8_t>(kChannelBase + (channel & 0x0F)),
          type};
}

namespace {

Message ShortMessage(std::uint8_t channel, std::uint8_t type) {
  Message m = Header(channel, type);
  m.push_back(kSysexEnd);
  return m;
}

// Appends 0x1234 as 04 03 02 01; bits above the lowest 16 are dropped.
void PutNibbles16(Message& m, std::uint32_t value) {
  for (int shift = 0; shift < 16; shift += 4) {
    m.push_back(static_cast<std::uint8_t>((value >> shift) & 0x0F));
  }
}

Message DataFromBytes(std::uint8_t channel, std::span<const std::uint8_t, kBlockBytes> bytes) {
  Message m = Header(channel, kDataMessage);
  m.reserve(kDataLength);
  for (std::uint8_t b : bytes) {
    m.push_back(b & 0x0F);
    m.push_back(static_cast<std::uint8_t>(b >> 4));
  }
  // Must follow the loop: the subspan needs all 128 nibbles in place.
  m.push_back(Checksum(std::span(m).subspan(kPayloadAt, kPayloadNibbles)));
  m.push_back(kSysexEnd);
  return m;
}

}  // namespace

Message Acknowledge(std::uint8_t channel) { return ShortMessage(channel, kAcknowledge); }

Message ErrorReply(std::uint8_t channel) { return ShortMessage(channel, kErrorReply); }

Message Announce(std::uint8_t channel, std::uint32_t chunkCount, std::uint8_t voice) {
  Message m = Header(channel, kOpenRequest);
  m.insert(m.end(), {0x01, 0x00, 0x01});
  PutNibbles16(m, chunkCount);
  m.push_back(voice);
  m.push_back(kSysexEnd);
  return m;
}

Message DataMessage(std::uint8_t channel, const Block& bytes) {
  return DataFromBytes(channel, bytes);
}

Message SampleMessage(std::uint8_t channel, const SampleBlock& samples) {
  Block bytes{};
  for (std::size_t s = 0; s < kBlockSamples; ++s) {
    // Going through the unsigned type keeps the bit pattern: -2 becomes 0xFFFE, stored as FE FF.
    auto v = static_cast<std::uint16_t>(samples[s]);
    bytes[2 * s] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[2 * s + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return DataFromBytes(channel, bytes);
}

Block DecodeBlock(std::span<const std::uint8_t> message) {
  Block bytes{};
  for (std::size_t m = 0; m < kBlockBytes; ++m) {
    std::size_t low = kPayloadAt + 2 * m;
    // A message that ends early leaves the remaining bytes zero.
    if (low + 1 >= message.size()) break;
    // The nibbles are not masked here, unlike in ReadNibbles16, so the result is exact only for a
    // payload that PayloadIsNibbles accepts.
    bytes[m] = static_cast<std::uint8_t>(message[low + 1] * 16 + message[low]);
  }
  return bytes;
}

SampleBlock DecodeSamples(std::span<const std::uint8_t> message) {
  Block bytes = DecodeBlock(message);
  SampleBlock samples{};
  for (std::size_t s = 0; s < kBlockSamples; ++s) {
    samples[s] = static_cast<std::int16_t>(bytes[2 * s] | (bytes[2 * s + 1] << 8));
  }
  return samples;
}

std::uint16_t ReadNibbles16(std::span<const std::uint8_t> message, std::size_t at) {
  std::uint16_t value = 0;
  for (std::size_t i = 0; i < 4 && at + i < message.size(); ++i) {
    value = static_cast<std::uint16_t>(value | ((message[at + i] & 0x0F) << (4 * i)));
  }
  return value;
}

std::size_t SysexSplitter::Reset() {
  const std::size_t held = inMessage_ ? current_.size() : 0;
  current_.clear();
  inMessage_ = false;
  overflow_ = false;
  return held;
}

void SysexSplitter::Feed(std::span<const std::uint8_t> bytes, std::vector<Message>& out) {
  for (std::uint8_t b : bytes) {
    if (b >= 0xF8) continue;  // real-time: may appear anywhere, carries nothing for us
    if (b == kStart) {
      // A start byte inside an unfinished message discards what was held and begins afresh.
      current_.assign(1, kStart);
      inMessage_ = true;
      overflow_ = false;
      continue;
    }
    if (!inMessage_) continue;
    if (b == kSysexEnd) {
      if (!overflow_) {
        current_.push_back(b);
        out.push_back(std::move(current_));
      }
      // Clearing also puts the moved-from vector back into a known state.
      current_.clear();
      inMessage_ = false;
      continue;
    }
    if (b & 0x80) {  // another status byte cuts the message off
      current_.clear();
      inMessage_ = false;
      continue;
    }
    if (current_.size() >= kMaxLength) {
      // inMessage_ stays set, so the rest of the long message is swallowed until a status byte
      // ends it.
      overflow_ = true;
      current_.clear();
    } else if (!overflow_) {
      current_.push_back(b);
    }
  }
}

}  // namespace emulator::sysex
