/*
 * Builds one table that names the pieces of a voice's parameter block, and reads, explains, checks
 * and changes them through it. MakeFields lists each entry with its byte position, width, kind and
 * limits; VoiceFields keeps the table for the life of the program and FieldNamed searches it.
 * ValueOf, DisplayOf, LimitsOf and SetField then branch on an entry's kind, so a new kind needs a
 * look at all four. The block belongs to the caller, and of the functions offered to callers only
 * SetField alters it.
 */
#include "jobs/voice_fields.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "editing/note_name.h"
#include "fz1_files/voice_file.h"

namespace jobs {

namespace {

namespace vb = hostapp::voice_block;
using Kind = VoiceField::Kind;
using Block = hostapp::VoiceParameterBlock;

// The low three bytes of a loop's start or end are its address; the top byte carries loop fine or
// the skip bit. So the address is masked out on reading and the top byte is kept on writing.
constexpr std::uint32_t kAddressBits = 0xFFFFFF;
constexpr std::uint8_t kSkipBit = 0x80;  // of a loop end's top byte
constexpr std::int64_t kMaxCrossfade = 1023;
// The table lets a loop time go up to 1024 for the release mark, so SetField needs this lower
// bound as well to refuse 1023, which is neither a time nor a mark.
constexpr std::int64_t kMaxLoopTime = 1022;
constexpr int kLoopTimeStepMs = 16;
constexpr double kPitchUnitsPerSemitone = 256.0;
constexpr std::uint8_t kFallingBit = 0x80;

// Reads a number with its lowest byte first: the bytes 0x34 0x12 give 0x1234. The width must be at
// most 4, as a larger one would shift a 32-bit value by 32 bits or more. A width of 0 gives 0,
// which ValueOf and DisplayOf use for the name.
std::uint32_t Get(const Block& b, std::uint32_t at, std::uint32_t bytes) {
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}
// The reverse of Get, writing just the low bytes asked for and dropping the rest. That is what
// lets a negative number through: -128 arrives as 0xFFFFFF80 and two bytes of it, 0x80 0xFF, are
// stored.
void Put(Block& b, std::uint32_t at, std::uint32_t bytes, std::uint32_t v) {
  for (std::uint32_t i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t WaveStart(const Block& b) { return Get(b, vb::kWaveStart, 4); }
// Signed and 64 bits wide, so a block whose end lies before its start gives a negative count
// instead of a huge one. SetField then refuses every frame, and FieldsBeyondAWave takes the length
// as 0.
std::int64_t Frames(const Block& b) { return static_cast<std::int64_t>(Get(b, vb::kWaveEnd, 4)) - WaveStart(b); }
// Tells loop starts and ends from range-start and range-end, which share the kind kFrame but use
// all 32 bits. It rests on the block's layout, where the loop addresses lie before the first
// crossfade.
bool IsLoopAddress(const VoiceField& f) { return f.at >= vb::LoopStartAt(0) && f.at < vb::LoopCrossfadeAt(0); }

// Limits are given as a person types them, not as stored: a step is 1 to 8 here although its byte
// holds 0 to 7. Kinds whose limits stand as 0, 0 are checked by SetField in another way, against
// the voice's length or the characters of a name, or are refused outright.
std::vector<VoiceField> MakeFields() {
  std::vector<VoiceField> f;
  const auto add = [&](std::string name, std::string meaning, std::uint32_t at, std::uint32_t bytes, Kind kind,
                       std::int64_t least, std::int64_t most) {
    f.push_back({std::move(name), std::move(meaning), at, bytes, kind, least, most});
  };
  add("wave-start", "where the voice's samples start (a word address in the wave memory)", vb::kWaveStart, 4,
      Kind::kWaveAddress, 0, 0);
  add("wave-end", "where they end", vb::kWaveEnd, 4, Kind::kWaveAddress, 0, 0);
  add("range-start", "the first sample played, in frames from the voice's start", vb::kRangeStart, 4, Kind::kFrame, 0, 0);
  add("range-end", "the end of what is played, in frames from the voice's start", vb::kRangeEnd, 4, Kind::kFrame, 0, 0);
  add("playback-mode", "playback mode (the meaning of its bits is not known; new voices hold 0x01D7)",
      vb::kPlaybackMode, 2, Kind::kHex, 0, 0xFFFF);
  add("sustain-loop", "the loop held while the key is down", vb::kSustainLoopNumber, 1, Kind::kSustainLoop, 1, 8);
  add("end-loop", "the last loop of the chain; its loop time 1024 makes it the release loop", vb::kEndLoopNumber, 1,
      Kind::kEndLoop, 1, 8);
  for (std::uint32_t i = 0; i < vb::kLoops; ++i) {
    const std::string k = "loop-" + std::to_string(i + 1);
    const std::string of = "loop " + std::to_string(i + 1) + ": ";
    add(k + "-start", of + "its start, in frames from the voice's start", vb::LoopStartAt(i), 4, Kind::kFrame, 0, 0);
    add(k + "-fine", of + "loop fine, the top byte of its start", vb::LoopStartAt(i) + 3, 1, Kind::kLoopFine, 0, 255);
    add(k + "-end", of + "its end, in frames from the voice's start", vb::LoopEndAt(i), 4, Kind::kFrame, 0, 0);
    add(k + "-skip", of + "skip or trace, the top bit of its end", vb::LoopEndAt(i) + 3, 1, Kind::kSkip, 0, 1);
  }
  for (std::uint32_t i = 0; i < vb::kLoops; ++i)
    add("loop-" + std::to_string(i + 1) + "-crossfade", "loop " + std::to_string(i + 1) + ": its crossfade time (0: none)",
        vb::LoopCrossfadeAt(i), 2, Kind::kNumber, 0, kMaxCrossfade);
  for (std::uint32_t i = 0; i < vb::kLoops; ++i)
    add("loop-" + std::to_string(i + 1) + "-time",
        "loop " + std::to_string(i + 1) + ": its time in steps of 16 ms (0 the sustain mark, 1024 the release mark)",
        vb::LoopMarkAt(i), 2, Kind::kLoopTime, 0, 1024);
  add("pitch-offset", "pitch offset in 1/256 semitone", vb::kPitchOffset, 2, Kind::kSigned, -32768, 32767);
  add("filter", "filter offset", vb::kFilter, 1, Kind::kNumber, 0, 255);
  add("resonance", "filter resonance", vb::kResonance, 1, Kind::kNumber, 0, 255);
  struct Envelope {
    const char* prefix;
    const char* what;
    std::uint32_t at;
  };
  for (const Envelope& e : {Envelope{"amp-env", "amplifier envelope", vb::kAmplifierEnvelope},
                            Envelope{"filter-env", "filter envelope", vb::kFilterEnvelope}}) {
    const std::string p = e.prefix, w = e.what;
    const std::uint32_t at = e.at;
    add(p + "-sustain", w + ": the step it sustains on", at + vb::kEnvelopeSustainStep, 1, Kind::kStep, 1, 8);
    add(p + "-end", w + ": its last step", at + vb::kEnvelopeEndStep, 1, Kind::kStep, 1, 8);
    for (std::uint32_t s = 0; s < vb::kEnvelopeSteps; ++s)
      add(p + "-rate-" + std::to_string(s + 1), w + ", step " + std::to_string(s + 1) + ": its rate (top bit: falling)",
          at + vb::kEnvelopeRates + s, 1, Kind::kNumber, 0, 255);
    for (std::uint32_t s = 0; s < vb::kEnvelopeSteps; ++s)
      add(p + "-level-" + std::to_string(s + 1), w + ", step " + std::to_string(s + 1) + ": the level it goes to",
          at + vb::kEnvelopeLevels + s, 1, Kind::kNumber, 0, 255);
  }
  add("lfo-delay", "LFO delay", vb::kLfoDelay, 2, Kind::kNumber, 0, 0xFFFF);
  add("lfo-wave", "LFO wave", vb::kLfoWave, 1, Kind::kNumber, 0, 255);
  add("lfo-attack", "LFO attack", vb::kLfoAttack, 1, Kind::kNumber, 0, 255);
  add("lfo-rate", "LFO rate", vb::kLfoRate, 1, Kind::kNumber, 0, 255);
  const char* depths[4] = {"pitch", "amp", "filter", "resonance"};
  const char* depthWords[4] = {"pitch", "amplifier", "filter", "resonance"};
  for (std::uint32_t d = 0; d < 4; ++d)
    add(std::string("lfo-") + depths[d], std::string("LFO depth to ") + depthWords[d], vb::kLfoDepths + d, 1,
        Kind::kNumber, 0, 255);
  for (std::uint32_t d = 0; d < 9; ++d)
    add("follow-" + std::to_string(d + 1),
        "velocity and key follow depth " + std::to_string(d + 1) +
            " of 9 (which is which is not known; velocity to amplifier 0 plays every note equally loud)",
        vb::kFollowDepths + d, 1, Kind::kNumber, 0, 255);
  add("highest-key", "the highest key the voice plays", vb::kHighestKey, 1, Kind::kKey, 0, 127);
  add("lowest-key", "the lowest key the voice plays", vb::kLowestKey, 1, Kind::kKey, 0, 127);
  add("unity-note", "the key that plays the samples at their own pitch", vb::kUnityNote, 1, Kind::kKey, 0, 127);
  add("rate", "sample rate (rate code 0 36000 Hz, 1 18000, 2 9000)", vb::kRateCode, 1, Kind::kRate, 0, 2);
  add("name", "the voice's name, 12 characters", vb::kName, vb::kNameWritten, Kind::kName, 0, 0);
  return f;
}

// Accepts a decimal number only when it is the entire text. from_chars stops at the first
// character it cannot use, so the end is compared too: "12a" is refused, as are an empty text and
// a number too large for 64 bits. A minus is let through for signed fields alone.
std::optional<std::int64_t> Whole(std::string_view text, bool signedValue) {
  std::int64_t v = 0;
  if (text.empty() || (text[0] == '-' && !signedValue) || text[0] == '+') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::string Hex16(std::uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", v & 0xFFFF);
  return text;
}

}  // namespace

const std::vector<VoiceField>& VoiceFields() {
  // Made at the first call and unchanged afterwards, so the pointers that FieldNamed returns into
  // it stay good.
  static const std::vector<VoiceField> fields = MakeFields();
  return fields;
}

const VoiceField* FieldNamed(std::string_view name) {
  for (const VoiceField& f : VoiceFields())
    if (f.name == name) return &f;
  return nullptr;
}

std::string ValueOf(const VoiceField& f, const Block& b) {
  const std::uint32_t raw = Get(b, f.at, f.kind == Kind::kName ? 0 : f.bytes);
  switch (f.kind) {
    case Kind::kNumber:
    case Kind::kLoopTime:
    case Kind::kLoopFine:
    case Kind::kWaveAddress: return std::to_string(raw);
    case Kind::kSigned: return std::to_string(static_cast<std::int16_t>(raw));
    case Kind::kStep: return std::to_string(raw + 1);
    // Stored from 0 and shown from 1, so a byte of 2 is loop 3. A byte above kNoLoopNumber reads
    // the same as kNoLoopNumber itself.
    case Kind::kSustainLoop: return raw >= vb::kNoLoopNumber ? "none" : std::to_string(raw + 1);
    case Kind::kEndLoop: return raw >= vb::kNoLoopNumber ? "all" : std::to_string(raw + 1);
    case Kind::kKey: return raw <= 127 ? editing::NoteName(static_cast<int>(raw)) : std::to_string(raw);
    case Kind::kRate: {
      const std::uint32_t rate = hostapp::RateOfCode(static_cast<std::uint8_t>(raw));
      return rate != 0 ? std::to_string(rate) : "code " + std::to_string(raw);
    }
    case Kind::kName: return hostapp::VoiceNameOf(b);
    case Kind::kHex: return Hex16(raw);
    case Kind::kFrame: {
      // Addresses in the block are absolute, and the wave's start turns them into frames: with the
      // start at 4096, a loop address of 4196 shows as 100. The subtraction is signed, so an
      // address before the start shows as negative.
      const std::uint32_t address = IsLoopAddress(f) ? raw & kAddressBits : raw;
      return std::to_string(static_cast<std::int64_t>(address) - WaveStart(b));
    }
    case Kind::kSkip: return raw & kSkipBit ? "skip" : "trace";
  }
  return std::to_string(raw);
}

std::string DisplayOf(const VoiceField& f, const Block& b) {
  const std::uint32_t raw = Get(b, f.at, f.kind == Kind::kName ? 0 : f.bytes);
  switch (f.kind) {
    case Kind::kLoopTime:
      if (raw == vb::kMarkSustain) return "the sustain mark";
      if (raw == vb::kMarkRelease) return "the release mark";
      return std::to_string(raw * kLoopTimeStepMs) + " ms";
    case Kind::kSigned: {
      char text[32];
      std::snprintf(text, sizeof text, "%+.2f semitones", static_cast<std::int16_t>(raw) / kPitchUnitsPerSemitone);
      return text;
    }
    case Kind::kKey: return std::to_string(raw);
    case Kind::kRate: return "rate code " + std::to_string(raw);
    case Kind::kWaveAddress:
      return f.at == vb::kWaveEnd ? std::to_string(Frames(b)) + " frames" : "";
    case Kind::kFrame: {
      const std::uint32_t address = IsLoopAddress(f) ? raw & kAddressBits : raw;
      return "word address " + std::to_string(address);
    }
    case Kind::kNumber:
      // Among the plain numbers only envelope rates get words. They are found by their place,
      // between an envelope's rates and its levels, because their kind is the same as that of the
      // filter or the LFO depths.
      for (std::uint32_t envelope : {vb::kAmplifierEnvelope, vb::kFilterEnvelope})
        if (f.at >= envelope + vb::kEnvelopeRates && f.at < envelope + vb::kEnvelopeLevels)
          return raw & kFallingBit ? "falling" : "rising";
      return "";
    default: return "";
  }
}

std::string LimitsOf(const VoiceField& f) {
  const std::string range = std::to_string(f.least) + " to " + std::to_string(f.most);
  switch (f.kind) {
    case Kind::kSustainLoop: return range + " or none";
    case Kind::kEndLoop: return range + " or all";
    case Kind::kLoopTime: return "1 to " + std::to_string(kMaxLoopTime) + ", 0 (the sustain mark) or 1024 (the release mark)";
    case Kind::kKey: return "a key, C-1 to G9 (0 to 127)";
    case Kind::kRate: return "36000, 18000 or 9000";
    case Kind::kName: return "up to 12 printable characters";
    case Kind::kHex: return "0x0000 to 0xFFFF (or 0 to 65535)";
    case Kind::kWaveAddress: return "not set: it moves with the samples";
    case Kind::kFrame: return "0 to the voice's frames";
    case Kind::kSkip: return "skip or trace";
    default: return range;
  }
}

// Compares raw bytes with those of a fresh voice as long as this one, so a field set by hand to
// its starting value is not listed. The exceptions are skipped by kind, not by name; a new kind is
// compared unless it is added to them.
std::vector<std::string> FieldsBeyondAWave(const Block& block) {
  const auto length = static_cast<std::uint32_t>(std::max<std::int64_t>(Frames(block), 0));
  const Block fresh = hostapp::NewVoiceBlock(length);
  std::vector<std::string> beyond;
  for (const VoiceField& f : VoiceFields()) {
    switch (f.kind) {
      case Kind::kWaveAddress:
      case Kind::kFrame:
      case Kind::kSustainLoop:
      case Kind::kEndLoop:
      case Kind::kLoopTime:
      case Kind::kName:
      case Kind::kRate: continue;
      case Kind::kKey: continue;  // the unity note; the key range, which a build makes from the key splits
      default: break;
    }
    if (!std::equal(block.begin() + f.at, block.begin() + f.at + f.bytes, fresh.begin() + f.at)) beyond.push_back(f.name);
  }
  return beyond;
}

// Checks come before the write in each case, so a refusal leaves the block untouched. Kinds with
// texts or rules of their own finish inside the switch; those that break out of it are read as a
// decimal number and held to the limits below.
std::optional<std::string> SetField(const VoiceField& f, Block& b, std::string_view text) {
  const std::string given(text);
  const auto refuse = [&](const std::string& limits) -> std::optional<std::string> {
    return f.name + " is " + limits + ", not \"" + given + "\"";
  };
  std::int64_t value = 0;
  switch (f.kind) {
    case Kind::kWaveAddress:
      return f.name + " moves with the voice's samples and is not set (send or put a wave to change them)";
    case Kind::kName: {
      if (text.size() > vb::kNameWritten) return refuse(LimitsOf(f));
      for (char c : text)
        if (c < 0x20 || c > 0x7E) return refuse(LimitsOf(f));
      // The whole name is overwritten first, so that a shorter one leaves no letters of the old:
      // "AB" becomes those two and ten spaces, followed by zeros up to kNameBytes.
      std::fill_n(b.begin() + vb::kName, vb::kNameWritten, std::uint8_t{' '});
      std::fill_n(b.begin() + vb::kName + vb::kNameWritten, vb::kNameBytes - vb::kNameWritten, std::uint8_t{0});
      std::copy(text.begin(), text.end(), b.begin() + vb::kName);
      return std::nullopt;
    }
    case Kind::kKey: {
      const std::optional<int> key = editing::ParseNote(given);
      if (!key) return refuse(LimitsOf(f));
      b[f.at] = static_cast<std::uint8_t>(*key);
      return std::nullopt;
    }
    case Kind::kRate: {
      const std::optional<std::int64_t> rate = Whole(text, false);
      if (!rate || (*rate != 36000 && *rate != 18000 && *rate != 9000)) return refuse(LimitsOf(f));
      b[f.at] = hostapp::RateCodeFor(static_cast<std::uint32_t>(*rate));
      return std::nullopt;
    }
    case Kind::kSkip:
      if (text != "skip" && text != "trace") return refuse(LimitsOf(f));
      b[f.at] = static_cast<std::uint8_t>(text == "skip" ? b[f.at] | kSkipBit : b[f.at] & ~kSkipBit);
      return std::nullopt;
    case Kind::kSustainLoop:
    case Kind::kEndLoop:
      if (text == (f.kind == Kind::kSustainLoop ? "none" : "all")) {
        b[f.at] = vb::kNoLoopNumber;
        return std::nullopt;
      }
      break;
    case Kind::kHex:
      // from_chars takes no 0x itself, so the prefix is checked and stepped over. Text without it
      // goes on to the decimal path; 0x01D7 and 471 store the same 16 bits.
      if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint32_t hex = 0;
        auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), hex, 16);
        if (ec != std::errc() || end != text.data() + text.size() || hex > 0xFFFF) return refuse(LimitsOf(f));
        Put(b, f.at, f.bytes, hex);
        return std::nullopt;
      }
      break;
    default: break;
  }
  const std::optional<std::int64_t> number = Whole(text, f.kind == Kind::kSigned);
  if (!number) return refuse(LimitsOf(f));
  value = *number;
  if (f.kind == Kind::kFrame) {
    const std::int64_t frames = Frames(b);
    // A value equal to the frame count is allowed, so that an end can lie just past the last
    // frame. As nothing greater passes, the address below cannot go beyond the wave's end and fits
    // 32 bits.
    if (value < 0 || value > frames) return refuse("0 to the voice's " + std::to_string(frames) + " frames");
    const auto address = static_cast<std::uint32_t>(WaveStart(b) + value);
    if (IsLoopAddress(f)) {
      if (address > kAddressBits) return refuse("a frame the loop's 24 bits reach");
      // Keeps the top byte. With the wave at 4096 and the four bytes holding 0x40000800, frame 100
      // becomes 0x40001064.
      Put(b, f.at, 4, (Get(b, f.at, 4) & ~kAddressBits) | address);
    } else {
      Put(b, f.at, 4, address);
    }
    return std::nullopt;
  }
  const bool mark = f.kind == Kind::kLoopTime && (value == vb::kMarkSustain || value == vb::kMarkRelease);
  if (value < f.least || value > f.most || (f.kind == Kind::kLoopTime && value > kMaxLoopTime && !mark))
    return refuse(LimitsOf(f));
  // The limits were checked on the number as shown; now it takes its stored form, so step 8
  // becomes 7.
  if (f.kind == Kind::kStep || f.kind == Kind::kSustainLoop || f.kind == Kind::kEndLoop) --value;
  Put(b, f.at, f.bytes, static_cast<std::uint32_t>(value));
  return std::nullopt;
}

}  // namespace jobs
