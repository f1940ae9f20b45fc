/*
 * Runs the conversation with the FZ-1 as blocking steps over the one shared exchange in
 * midi/exchange.h. A step sets the reply sizes, prepares the exchange, writes its message, runs
 * the exchange, judges the replies and releases it, in that order, so no step may start inside
 * another's exchange. Failure has two layers: the reply checks set the detail text, and the step
 * that gives up sets the summary text. The MIDI ports must be open and currentVoice set before the
 * first request.
 */
#include "fz1/messages.h"

#include <array>
#include <span>

#include "driver/settings.h"
#include "driver/state.h"
#include "fz1/sysex_codes.h"
#include "fz1/voice_image.h"
#include "midi/exchange.h"
#include "resources/strings.h"

namespace fz1 {

std::uint16_t currentVoice = 0;

namespace {

using namespace sysex;

constexpr std::uint16_t kParameterDumpMessages = 16;
constexpr std::uint16_t kParameterImageMessages = 3;  // 3 x 64 bytes = the 192-byte image
constexpr std::uint16_t kReplySize = 7;               // an acknowledge or an error reply
constexpr std::uint16_t kSaveRequestSecondReply = 15;  // awaited, never examined

std::uint8_t VoiceByte() { return static_cast<std::uint8_t>(currentVoice); }

// The time-outs are held as 0..65535 (settings.h); an exchange takes them as 16 bits.
std::uint16_t ShortTimeOut() { return static_cast<std::uint16_t>(driver::shortTimeOut); }

// The header bytes followed by `rest`, as one message.
template <std::size_t N>
std::array<std::uint8_t, kHeaderSize + N> WithHeader(const std::array<std::uint8_t, N>& rest) {
  // N counts the bytes after the five of the header, so the type byte lands at index 5, where the
  // reply checks look too. An acknowledge has N = 2 and comes to 7 bytes.
  std::array<std::uint8_t, kHeaderSize + N> message{};
  sysex::PutHeader(std::span<std::uint8_t, kHeaderSize>(message.data(), kHeaderSize),
                   driver::State().midiOutChannel);
  for (std::size_t i = 0; i < N; ++i) message[kHeaderSize + i] = rest[i];
  return message;
}

// One exchange of a step: the message out, the replies awaited with `timeout`. Returns
// whether the exchange succeeded and, when it did and `judge` is set, whether the first
// reply accepted the message. The exchange is released in every case.
enum class Outcome { kFailed, kRejected, kAccepted };

// Without `judge`, kAccepted means only that the exchange succeeded. An empty `replySizes` needs
// `judge` false, since there is then no reply 0 to check.
Outcome Exchange(std::span<const std::uint8_t> message, std::span<const std::uint16_t> replySizes,
                 std::uint16_t timeout, bool judge) {
  // Entries past the given sizes keep the values of earlier exchanges, so the reply count passed
  // below must match what is filled here.
  for (std::size_t i = 0; i < replySizes.size(); ++i) midi::replySizeTable[i] = replySizes[i];
  midi::PrepareExchange(midi::midiInHandle, static_cast<std::uint16_t>(message.size()),
                        static_cast<std::uint8_t>(replySizes.size()));
  midi::WriteMessage(0, message);
  Outcome outcome = Outcome::kFailed;
  if (midi::RunExchange(midi::midiOutHandle, timeout)) {
    // Judged before the release below, because CheckReply reads the exchange's reply buffer.
    outcome = (!judge || CheckReply(0)) ? Outcome::kAccepted : Outcome::kRejected;
  }
  midi::ReleaseExchange();
  return outcome;
}

bool RemoteRequest(std::uint8_t argument, std::uint8_t mode, std::span<const std::uint16_t> replies,
                   std::uint16_t failureText) {
  const auto message = WithHeader(std::array<std::uint8_t, remote_request::kSize - kHeaderSize>{
      kRemoteRequest, 0x00, VoiceByte(), argument, mode, kSysexEnd});
  // A failed exchange and a rejection get the same summary; only the detail text tells them apart.
  if (Exchange(message, replies, LongTimeOut(), true) != Outcome::kAccepted) {
    driver::SetSummaryText(failureText);
    return false;
  }
  return true;
}

}  // namespace

void PutHeader() {
  std::array<std::uint8_t, kHeaderSize> header{};
  sysex::PutHeader(header, driver::State().midiOutChannel);
  midi::WriteMessage(0, header);
}

// Writes into the buffer of an exchange already prepared, so PrepareExchange must come first.
void PutAcknowledge() {
  midi::WriteMessage(0, WithHeader(std::array<std::uint8_t, 2>{kAcknowledge, kSysexEnd}));
}

bool CheckReply(std::uint16_t replyIndex) {
  // A reply shorter than six bytes leaves byte 5 as the zero of its fresh buffer.
  const std::uint8_t type = midi::ReplyByte(replyIndex, kTypeAt);
  if (type == kAcknowledge) return true;
  // A reply too short to have a type reads as 0 and so counts as unrecognized.
  driver::SetDetailText(type == kErrorReply ? resources::kErrMidiReceived
                                            : resources::kUnrecognizedResponse);
  return false;
}

bool EnterRemoteSave(std::uint8_t argument) {
  constexpr std::array<std::uint16_t, 2> replies{kReplySize, kSaveRequestSecondReply};
  return RemoteRequest(argument, remote_request::kSaveMode, replies, resources::kNoRemoteSave);
}

bool EnterRemoteLoad(std::uint8_t argument) {
  constexpr std::array<std::uint16_t, 1> replies{kReplySize};
  return RemoteRequest(argument, remote_request::kLoadMode, replies, resources::kNoRemoteLoad);
}

bool SendOpen(std::int32_t chunkCount, std::uint8_t argumentA, std::uint8_t argumentB) {
  const auto count = static_cast<std::uint32_t>(chunkCount);
  // Lowest nibble first, each below 0x80 as a SysEx data byte must be. A count of 300 (0x012C)
  // goes out as 0C 02 01 00; bits from 16 up are dropped, so 65536 would go out as four zeros.
  auto nibble = [count](int k) { return static_cast<std::uint8_t>((count >> (4 * k)) & 0x0F); };
  const auto message = WithHeader(std::array<std::uint8_t, open_request::kSize - kHeaderSize>{
      kOpenRequest, argumentA, 0x00, argumentB, nibble(0), nibble(1), nibble(2), nibble(3), 0x00,
      VoiceByte(), kSysexEnd});
  constexpr std::array<std::uint16_t, 1> replies{kReplySize};
  // The reply is awaited but not judged: an error reply to the open request passes.
  if (Exchange(message, replies, LongTimeOut(), false) == Outcome::kFailed) {
    driver::SetSummaryText(resources::kNoMidiOpen);
    return false;
  }
  return true;
}

std::uint16_t LongTimeOut() { return static_cast<std::uint16_t>(driver::longTimeOut); }

// Does not go through Exchange, because the whole reply has to be copied out before the release.
// It sets no summary text; that is left to the caller.
bool AcknowledgeAndReceive(std::array<std::uint8_t, data::kBytes>& bytes, DataReplyCheck check) {
  midi::replySizeTable[0] = data::kSize;
  midi::PrepareExchange(midi::midiInHandle, kShortMessageSize, 1);
  PutAcknowledge();
  bool ok = midi::RunExchange(midi::midiOutHandle, LongTimeOut());
  if (ok) {
    std::array<std::uint8_t, data::kSize> reply{};
    midi::ReadReply(0, reply);
    // Cut to the bytes that arrived, so that the zero fill behind a short reply is not taken for
    // part of it. The length must not exceed data::kSize, the size asked for above.
    const auto arrived = std::span<const std::uint8_t>(reply).first(midi::ReplyLength(0));
    ok = CheckDataReply(arrived, check);
    if (ok) bytes = DecodeBytes(PayloadOf(arrived));
  }
  midi::ReleaseExchange();
  return ok;
}

// The type is judged before the length: a 7-byte error reply would otherwise be reported as a
// message cut short.
bool CheckDataReply(std::span<const std::uint8_t> reply, DataReplyCheck check) {
  const std::uint8_t type = kTypeAt < reply.size() ? reply[kTypeAt] : 0;
  if (type == kErrorReply) {
    driver::SetDetailText(resources::kErrMidiReceived);
    return false;
  }
  if (type != kDataMessage) {
    driver::SetDetailText(resources::kNotDataMessage);
    return false;
  }
  if (check == DataReplyCheck::kType) return true;
  // A status byte inside the message ends it early; a message longer than the buffer fills
  // it with no F7 at its end.
  if (reply.size() != data::kSize || reply[data::kEndAt] != kSysexEnd) {
    driver::SetDetailText(resources::kIncompleteMessage);
    return false;
  }
  if (!ChecksumHolds(reply)) {
    driver::SetDetailText(resources::kWrongChecksum);
    return false;
  }
  return true;
}

// The result runs opposite to CheckReply: true means refused. On false the detail text is left
// alone.
bool RefusedWithErrorReply(std::uint16_t replyIndex) {
  if (midi::ReplyByte(replyIndex, kTypeAt) != kErrorReply) return false;
  driver::SetDetailText(resources::kErrMidiReceived);
  return true;
}

bool ReceiveParameters(bool skipMapping) {
  bool received = true;
  for (std::uint16_t m = 0; m < kParameterDumpMessages; ++m) {
    const bool kept = m < kParameterImageMessages;
    std::array<std::uint8_t, data::kBytes> bytes{};
    // Messages 3 to 15 are still acknowledged one by one, but judged by type alone, as their
    // payload is dropped.
    if (!AcknowledgeAndReceive(bytes, kept ? DataReplyCheck::kWhole : DataReplyCheck::kType)) {
      driver::SetSummaryText(resources::kNoParameters);
      received = false;
      break;
    }
    // The three payloads fill bytes 0..63, 64..127 and 128..191. If message 1 fails, bytes 64..191
    // keep what the image held before the call, and the mapping below uses that mix.
    if (kept) std::copy(bytes.begin(), bytes.end(), CurrentImage().begin() + data::kBytes * m);
  }
  if (!skipMapping) MapImageToHost();
  return received;
}

bool SendParameters() {
  MapHostToImage();
  constexpr std::array<std::uint16_t, 1> replies{kReplySize};
  for (std::uint16_t m = 0; m < kParameterImageMessages; ++m) {
    const auto bytes = std::span<const std::uint8_t, data::kBytes>(
        CurrentImage().data() + data::kBytes * m, data::kBytes);
    const auto message = DataMessage(driver::State().midiOutChannel, EncodeBytes(bytes));
    // Each block must be accepted before the next goes out, so a rejection of block 1 means block
    // 2 is not sent.
    if (Exchange(message, replies, LongTimeOut(), true) != Outcome::kAccepted) {
      driver::SetSummaryText(resources::kParametersNotSent);
      return false;
    }
  }
  return true;
}

void SendEnd() {
  const auto message = WithHeader(std::array<std::uint8_t, 2>{kEndMessage, kSysexEnd});
  Exchange(message, {}, ShortTimeOut(), false);
}

}  // namespace fz1
