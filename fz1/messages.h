// The FZ-1 message set: the steps from which the two transfers are built. Each step is one
// or more SysEx exchanges (midi/exchange.h) on the driver's open MIDI handles, with the
// long time-out except the end message. A step that returns false has set the summary
// text; the detail text holds the engine's text or the verdict on the FZ-1's reply.
//
//   step               message out          replies (sizes)    judged   summary on failure
//   EnterRemoteSave    remote request, 00    2 (7, 15)         first    4016
//   EnterRemoteLoad    remote request, 01    1 (7)             yes      4017
//   SendOpen           open request          1 (7)             no       4020
//   ReceiveParameters  16 x acknowledge      1 (136) each      yes      4018
//   (a sample block)   acknowledge           1 (136)           yes      the transfer's
//   SendParameters     3 x data message      1 (7) each        yes      4019
//   SendEnd            end message           none              -        none (ignored)
//
// Message layouts are in fz1/sysex_codes.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace fz1 {

// The 0-based FZ-1 voice of the transfer under way (0..63, listed as "1".."64"); each
// transfer sets it after the sample list closes. Messages carry its low byte.
extern std::uint16_t currentVoice;

// Bytes 0..4 of the message buffer: the SysEx header on driver::State().midiOutChannel.
void PutHeader();
// The whole acknowledge message into the message buffer.
void PutAcknowledge();

// The long time-out of every exchange but the end message, as an exchange takes it.
std::uint16_t LongTimeOut();

// How much of a data reply is judged: its type alone (an error reply or another type is
// refused), or also that it is whole (136 bytes ending in F7) with a checksum that holds.
enum class DataReplyCheck { kType, kWhole };

// One acknowledge out and one data message back, within the long time-out: its payload in
// byte code decoded into `bytes`. False when the exchange failed (the detail text then holds
// the engine's text) or the reply fails `check` (CheckDataReply); `bytes` is then left as it
// was.
bool AcknowledgeAndReceive(std::array<std::uint8_t, 64>& bytes, DataReplyCheck check);

// Judges a data reply, `reply` being the bytes that arrived: the error reply gives the detail
// text "\"ERR MIDI\" was received from FZ-1.", another type "The FZ-1 sent something other
// than a data message."; with kWhole, a reply that is not 136 bytes ending in F7 gives "A data
// message from the FZ-1 was cut short or too long.", a wrong checksum "A data message from
// the FZ-1 had a wrong checksum.". The summary text is not touched.
bool CheckDataReply(std::span<const std::uint8_t> reply, DataReplyCheck check);

// Whether reply buffer i is the FZ-1's error reply (byte 5 = 0x73); if so the detail text
// becomes "\"ERR MIDI\" was received from FZ-1.". Nothing else of the reply is judged.
bool RefusedWithErrorReply(std::uint16_t replyIndex);

// Judges reply buffer i by its byte 5: 0x72 accepted; 0x73 rejected with the detail text
// "\"ERR MIDI\" was received from FZ-1."; anything else rejected with "Unrecognized
// response was received from FZ-1". The summary text is not touched.
bool CheckReply(std::uint16_t replyIndex);

// The remote mode requests for currentVoice; `argument` is byte 8 (both transfers pass 1).
bool EnterRemoteSave(std::uint8_t argument);
bool EnterRemoteLoad(std::uint8_t argument);

// The open request: the chunk count (512-frame chunks, bits 0..15 sent as four nibbles)
// and the two argument bytes 6 and 8. The reply is awaited but not judged.
bool SendOpen(std::int32_t chunkCount, std::uint8_t argumentA, std::uint8_t argumentB);

// Asks for the sixteen parameter dump messages and keeps the payload of the first three
// (192 bytes in byte code) in the current slot's VoiceImage; then, unless skipMapping,
// maps the image to the host, also after a failure part of the way. Each reply must be a
// data message; the three kept must also be whole with a checksum that holds. The first
// that fails ends the step as a time-out does, and nothing of it reaches the image.
bool ReceiveParameters(bool skipMapping);

// Builds the current slot's image from the host's records and sends it as three data
// messages, stopping at the first that fails or is rejected.
bool SendParameters();

// The end message, with the short time-out; nothing is awaited and the result is ignored.
void SendEnd();

}  // namespace fz1
