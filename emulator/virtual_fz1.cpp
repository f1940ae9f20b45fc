/*
 * Turns the driver's bytes into the instrument's replies and keeps the 64 voices those exchanges
 * read and change. Receive passes bytes through the splitter to Handle, which filters by header,
 * channel, type and length before one of the handlers acts. The handlers are linked by mode_:
 * requests set it, and a message that does not suit it gets an error reply or silence. A save
 * sends from a copy, and a load builds its voice apart and touches voices_ only when the end
 * message commits it. With a bank directory set, stored voices are also written to disk.
 */
#include "emulator/virtual_fz1.h"

#include <algorithm>
#include <stdexcept>

#include "emulator/bank_store.h"
#include "emulator/factory_bank.h"

namespace emulator {

namespace {

constexpr std::size_t kSamplesPerMiB = 512 * 1024;  // 16-bit samples in one MiB

// The length each message type must have on the wire, 0 for types the instrument does not take.
std::size_t ExpectedLength(std::uint8_t type) {
  switch (type) {
    case sysex::kRemoteRequest: return sysex::kRemoteLength;
    case sysex::kOpenRequest: return sysex::kOpenLength;
    case sysex::kDataMessage: return sysex::kDataLength;
    case sysex::kAcknowledge:
    case sysex::kEndMessage: return sysex::kShortLength;
    default: return 0;
  }
}

// The size is tested first, so the later indexes stay inside the message; the channel's low nibble
// is left for Handle to compare.
bool IsCasioHeader(const sysex::Message& m) {
  return m.size() > sysex::kTypeAt && m[sysex::kManufacturerAt] == sysex::kCasio &&
         m[sysex::kFixed1At] == 0x02 && m[sysex::kFixed2At] == 0x00 &&
         (m[sysex::kChannelAt] & 0xF0) == sysex::kChannelBase;
}

// A part-filled unit counts as a whole one: 100 samples in chunks of 512 give 1, 513 give 2 and 0
// gives 0.
std::size_t CeilDiv(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

}  // namespace

// The injector reads options_.faults, not the parameter, which has been moved from by then; this
// needs options_ declared before injector_.
VirtualFz1::VirtualFz1(Options options)
    : options_(std::move(options)), injector_(options_.faults) {
  if (options_.channel < 1 || options_.channel > 16) {
    throw std::invalid_argument("the MIDI channel must be 1 to 16, not " +
                                std::to_string(options_.channel));
  }
  if (options_.memoryMiB != 1 && options_.memoryMiB != 2) {
    throw std::invalid_argument("the sample memory must be 1 or 2 MiB, not " +
                                std::to_string(options_.memoryMiB));
  }
  channel_ = static_cast<std::uint8_t>(options_.channel - 1);
  // Set before the bank is loaded, because LoadBankOrFactory measures the voices against it.
  capacity_ = kSamplesPerMiB * static_cast<std::size_t>(options_.memoryMiB);
  if (options_.bankTakenWhenAsked && !options_.bankDirectory.empty()) {
    voices_.fill(BlankVoice());  // until TakeBank loads the bank
    return;
  }
  LoadBankOrFactory();
}

void VirtualFz1::LoadBankOrFactory() {
  if (options_.bankDirectory.empty()) {
    voices_ = FactoryBank();
    return;
  }
  std::string why;
  bankLock_ = bank::LockBank(options_.bankDirectory, options_.report, &why);
  if (!bankLock_) {
    // Said once; the bank is kept in memory from now, rather than failing each store again.
    Problem(why + "; the bank is kept in memory");
    // With no directory, Persist and TakeBank return at once, so no later store tries the lock.
    options_.bankDirectory.clear();
    voices_ = FactoryBank();
    return;
  }
  bank::LoadedBank loaded = bank::LoadBank(options_.bankDirectory);
  for (auto& p : loaded.problems) Problem(std::move(p));
  if (!loaded.anyFile) {
    voices_ = FactoryBank();
    const Voice blank = BlankVoice();
    for (int v = 0; v < kVoiceCount; ++v) {
      if (voices_[static_cast<std::size_t>(v)] != blank) Persist(v);
    }
    return;
  }
  voices_.fill(BlankVoice());
  std::size_t used = 0;
  for (int v = 0; v < kVoiceCount; ++v) {
    auto& file = loaded.voices[static_cast<std::size_t>(v)];
    if (!file) continue;
    // Voices are admitted in index order, and one that is too long does not stop the shorter ones
    // after it: with 524288 samples of memory, lengths 300000, 300000 and 200000 keep the first
    // and the third.
    if (used + file->samples.size() > capacity_) {
      Problem("voice " + std::to_string(v + 1) + " of the bank (" +
              std::to_string(file->samples.size()) + " samples) does not fit the " +
              std::to_string(options_.memoryMiB) + " MiB sample memory; it is left out");
      continue;
    }
    used += file->samples.size();
    voices_[static_cast<std::size_t>(v)] = std::move(*file);
  }
}

const Voice& VirtualFz1::voice(int v) const {
  return voices_.at(static_cast<std::size_t>(v));
}

std::size_t VirtualFz1::UsedSamples() const {
  std::size_t used = 0;
  for (const Voice& v : voices_) used += v.samples.size();
  return used;
}

std::size_t VirtualFz1::FreeSamples() const {
  std::size_t used = UsedSamples();
  // Clamped, as the unsigned difference would otherwise wrap to a huge room.
  return used >= capacity_ ? 0 : capacity_ - used;
}

bool VirtualFz1::StoreVoice(int v, Voice value, std::string* error) {
  if (v < 0 || v >= kVoiceCount) {
    if (error) *error = "no voice " + std::to_string(v + 1) + " (voices are 1 to 64)";
    return false;
  }
  // The slot's own samples count as room because the new voice replaces them: with 1000 free and
  // 500 in the slot, 1500 fit.
  const std::size_t room = FreeSamples() + voices_[static_cast<std::size_t>(v)].samples.size();
  if (value.samples.size() > room) {
    if (error) {
      *error = "voice " + std::to_string(v + 1) + " needs " + std::to_string(value.samples.size()) +
               " samples, " + std::to_string(room) + " are free";
    }
    return false;
  }
  voices_[static_cast<std::size_t>(v)] = std::move(value);
  Persist(v);
  return true;
}

void VirtualFz1::LetGoOfBank() { bankLock_.reset(); }

bool VirtualFz1::TakeBank(const std::function<void(const std::string&)>& waiting, const std::function<bool()>& givenUp) {
  if (options_.bankDirectory.empty() || bankLock_ != nullptr) return true;
  std::string why;
  bool gaveUp = false;
  // The wrapper remembers that the caller ended the wait, which a null lock alone does not tell:
  // giving up returns false, while another failure is reported and returns true with the voices in
  // memory unchanged.
  bankLock_ = bank::LockBank(options_.bankDirectory, waiting, &why, givenUp ? std::function<bool()>([&] {
    return gaveUp = givenUp();
  }) : std::function<bool()>());
  if (!bankLock_) {
    if (gaveUp) return false;
    Problem(why);
    return true;
  }
  LoadBankOrFactory();
  return true;
}

void VirtualFz1::Persist(int v) {
  if (options_.bankDirectory.empty()) return;
  std::string why;
  std::shared_ptr<bank::BankLock> forTheWrite = bankLock_;
  if (forTheWrite == nullptr) forTheWrite = bank::LockBank(options_.bankDirectory, options_.report, &why);
  if (!bank::WriteVoice(options_.bankDirectory, v, voices_[static_cast<std::size_t>(v)], &why)) {
    Problem(why);
  }
}

void VirtualFz1::Problem(std::string text) {
  if (options_.report) options_.report(text);
  bankProblems_.push_back(std::move(text));
}

std::size_t VirtualFz1::ForgetClient(bool transferToo) {
  // Idle is enough to drop a transfer: the transfer handlers test mode_ first, and the next
  // request resets the counters and buffers.
  if (transferToo) mode_ = Mode::kIdle;
  return splitter_.Reset();
}

std::vector<Outgoing> VirtualFz1::Receive(std::span<const std::uint8_t> bytes) {
  std::vector<sysex::Message> messages;
  splitter_.Feed(bytes, messages);
  std::vector<Outgoing> out;
  for (const auto& m : messages) Handle(m, out);
  return out;
}

void VirtualFz1::Reply(sysex::Message m, std::vector<Outgoing>& out) {
  injector_.Emit(std::move(m), options_.replyDelayMs, out);
}

void VirtualFz1::Handle(const sysex::Message& m, std::vector<Outgoing>& out) {
  if (!IsCasioHeader(m)) return;                              // not for an FZ-1
  if ((m[sysex::kChannelAt] & 0x0F) != channel_) return;      // another instrument's channel
  const std::uint8_t type = m[sysex::kTypeAt];
  if (type == sysex::kErrorReply) return;  // never answer an error with an error
  // The handlers index fixed positions without length checks of their own, relying on this one. It
  // leaves mode_ alone, so a malformed message does not end a transfer.
  if (ExpectedLength(type) == 0 || m.size() != ExpectedLength(type)) {
    Reply(sysex::ErrorReply(channel_), out);
    return;
  }
  switch (type) {
    case sysex::kRemoteRequest: OnRemoteRequest(m, out); break;
    case sysex::kAcknowledge: OnAcknowledge(out); break;
    case sysex::kOpenRequest: OnOpenRequest(m, out); break;
    case sysex::kDataMessage: OnDataMessage(m, out); break;
    case sysex::kEndMessage: OnEndMessage(); break;
    default: break;
  }
}

void VirtualFz1::OnRemoteRequest(const sysex::Message& m, std::vector<Outgoing>& out) {
  // Set before the checks, so even a refused request ends the transfer under way.
  mode_ = Mode::kIdle;
  const std::uint8_t v = m[sysex::kRemoteVoiceAt];
  const std::uint8_t how = m[sysex::kRemoteModeAt];
  if (v >= kVoiceCount || (how != sysex::kRemoteSave && how != sysex::kRemoteLoad)) {
    Reply(sysex::ErrorReply(channel_), out);
    return;
  }
  sessionVoice_ = v;
  if (how == sysex::kRemoteLoad) {
    mode_ = Mode::kLoadAwaitingOpen;
    Reply(sysex::Acknowledge(channel_), out);
    return;
  }
  // A copy, so a voice stored during the save does not mix into it.
  saving_ = voices_[v];
  nextParameter_ = 0;
  nextBlock_ = 0;
  mode_ = Mode::kSaving;
  const auto chunks =
      static_cast<std::uint32_t>(CeilDiv(saving_.samples.size(), sysex::kChunkSamples));
  Reply(sysex::Acknowledge(channel_), out);
  Reply(sysex::Announce(channel_, chunks, v), out);
}

void VirtualFz1::OnAcknowledge(std::vector<Outgoing>& out) {
  if (mode_ != Mode::kSaving) return;
  if (nextParameter_ < kParameterMessages) {
    Reply(sysex::DataMessage(channel_, saving_.payloads[nextParameter_++]), out);
    return;
  }
  // For 100 samples the blocks start at 0, 32, 64 and 96; the last carries 4 samples and 28 zeros,
  // and the next acknowledge, at 128, gets no answer.
  const std::size_t first = nextBlock_ * sysex::kBlockSamples;
  if (first >= saving_.samples.size()) return;  // after the last block: silence
  sysex::SampleBlock block{};
  const std::size_t n = std::min(sysex::kBlockSamples, saving_.samples.size() - first);
  std::copy_n(saving_.samples.begin() + static_cast<std::ptrdiff_t>(first), n, block.begin());
  ++nextBlock_;
  Reply(sysex::SampleMessage(channel_, block), out);
}

void VirtualFz1::OnOpenRequest(const sysex::Message& m, std::vector<Outgoing>& out) {
  // A new open request is also taken after a refusal or in mid-load, and starts the load over.
  if (mode_ != Mode::kLoadAwaitingOpen && mode_ != Mode::kLoadRejected &&
      mode_ != Mode::kLoadParameters && mode_ != Mode::kLoadData) {
    Reply(sysex::ErrorReply(channel_), out);  // not in remote load mode
    return;
  }
  const std::uint8_t v = m[sysex::kOpenVoiceAt];
  const std::size_t need =
      std::size_t{sysex::ReadNibbles16(m, sysex::kOpenCountAt)} * sysex::kChunkSamples;
  if (v >= kVoiceCount || need > FreeSamples() + voices_[v].samples.size()) {
    mode_ = Mode::kLoadRejected;
    Reply(sysex::ErrorReply(channel_), out);
    return;
  }
  // This voice, not the one named by the remote request, is where the load is stored.
  sessionVoice_ = v;
  loading_ = voices_[v];  // keeps the thirteen payloads the driver does not send
  imageMessages_ = 0;
  reservedSamples_ = need;
  received_.clear();
  mode_ = Mode::kLoadParameters;
  Reply(sysex::Acknowledge(channel_), out);
}

void VirtualFz1::OnDataMessage(const sysex::Message& m, std::vector<Outgoing>& out) {
  const bool sound = sysex::ChecksumHolds(m) && sysex::PayloadIsNibbles(m);
  if (mode_ == Mode::kLoadParameters) {
    // A bad image message is not counted, so a resent one takes the same place.
    if (!sound) {
      Reply(sysex::ErrorReply(channel_), out);
      return;
    }
    loading_.payloads[imageMessages_++] = sysex::DecodeBlock(m);
    if (imageMessages_ == kImageMessages) mode_ = Mode::kLoadData;
    Reply(sysex::Acknowledge(channel_), out);
    return;
  }
  // One announced chunk of 512 samples holds 16 blocks; a seventeenth is refused and not stored.
  if (mode_ != Mode::kLoadData || received_.size() + sysex::kBlockSamples > reservedSamples_) {
    Reply(sysex::ErrorReply(channel_), out);
    return;
  }
  // A block with a failed checksum is kept, so the blocks after it stay in place, and the
  // error reply tells the sender.
  sysex::SampleBlock block = sysex::DecodeSamples(m);
  // The altered sample does not change the reply, as the checksum result was settled from the
  // message before.
  if (injector_.NamesNext(FaultKind::kMisstore)) block[0] = static_cast<std::int16_t>(block[0] ^ 1);
  received_.insert(received_.end(), block.begin(), block.end());
  if (!sound) ++dataChecksumErrors_;
  Reply(sound ? sysex::Acknowledge(channel_) : sysex::ErrorReply(channel_), out);
}

void VirtualFz1::OnEndMessage() {
  // An end before the third image message stores nothing, and the old voice stays.
  if (mode_ == Mode::kLoadData) CommitLoad();
  mode_ = Mode::kIdle;
}

void VirtualFz1::CommitLoad() {
  // Measured again, since StoreVoice may have used memory after the open request.
  const std::size_t room = FreeSamples() + voices_[static_cast<std::size_t>(sessionVoice_)].samples.size();
  const auto wanted = static_cast<std::size_t>(loading_.ImageLength());
  // An image of 1000 samples with one chunk announced keeps at most 512, and sampleEnd then
  // becomes sampleStart + 512.
  const std::size_t kept = std::min({wanted, reservedSamples_, room});
  if (kept < wanted) {
    // The image claims more samples than were announced: the voice ends where its memory does.
    loading_.Write32(image::kSampleEnd,
                     loading_.Read32(image::kSampleStart) + static_cast<std::uint32_t>(kept));
  }
  // Cuts the last block's padding, for instance 128 received to 100 kept, or fills with zeros when
  // fewer came.
  received_.resize(kept, 0);
  loading_.samples = std::move(received_);
  received_.clear();
  voices_[static_cast<std::size_t>(sessionVoice_)] = std::move(loading_);
  Persist(sessionVoice_);
}

}  // namespace emulator
