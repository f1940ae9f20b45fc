/*
 * Reads faults written as text, such as "short@3:10", and applies them to the messages the
 * emulator sends. Parsing and formatting share the table kKinds, so a fault's text form is defined
 * once. Emit numbers each message, alters it by the faults that name its number, and appends the
 * result to the caller's list: nothing, one entry or two. The numbering rests on count_, so a
 * message that bypassed Emit would shift no fault but also never be hit by one.
 */
#include "emulator/faults.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "emulator/sysex.h"

namespace emulator {

namespace {

struct KindName {
  FaultKind kind;
  std::string_view name;
  bool takesArgument;
};

// takesArgument steers both directions: whether ParseFault demands or refuses a ":value", and
// whether FormatFault writes one.
constexpr std::array<KindName, 9> kKinds{{
    {FaultKind::kSilence, "silence", false},
    {FaultKind::kError, "error", false},
    {FaultKind::kShort, "short", true},
    {FaultKind::kBadSum, "badsum", false},
    {FaultKind::kStatus, "status", false},
    {FaultKind::kGarbage, "garbage", false},
    {FaultKind::kExtra, "extra", false},
    {FaultKind::kDelay, "delay", true},
    {FaultKind::kMisstore, "misstore", false},
}};

constexpr std::string_view kForms =
    "silence@N, error@N, short@N:K, badsum@N, status@N, garbage@N, extra@N, delay@N:MS, misstore@N "
    "(N counts the emulator's outgoing messages from 1)";

// What a status fault puts inside a message, and what garbage replaces one with.
constexpr std::uint8_t kStrayStatus = 0x90;
constexpr std::array<std::uint8_t, 6> kGarbage{0x90, 0x3C, 0x40, 0x80, 0x3C, 0x40};

// The match is exact, case included. The pointer leads into the constant table, so it stays valid.
const KindName* FindKind(std::string_view name) {
  for (const auto& k : kKinds) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

// A kind without a row gets the first one, so there is always something to refer to.
const KindName& KindOf(FaultKind kind) {
  for (const auto& k : kKinds) {
    if (k.kind == kind) return k;
  }
  return kKinds[0];
}

// The whole text must be the number. from_chars stops at the first character that doesn't fit, so
// "12x" yields 12 with the end short of the text and is refused. A leading space or '+' fails, as
// does a value too large for T. `value` may have changed even when the result is false.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool Fail(std::string* error, std::string_view form, std::string_view why) {
  if (error) {
    *error = "bad fault \"" + std::string(form) + "\": " + std::string(why) + "; the forms are " +
             std::string(kForms);
  }
  return false;
}

}  // namespace

std::optional<Fault> ParseFault(std::string_view form, std::string* error) {
  auto at = form.find('@');
  if (at == std::string_view::npos) {
    Fail(error, form, "no '@' between the kind and the message number");
    return std::nullopt;
  }
  std::string_view name = form.substr(0, at);
  const KindName* kind = FindKind(name);
  if (!kind) {
    Fail(error, form, "unknown kind \"" + std::string(name) + "\"");
    return std::nullopt;
  }
  // For "delay@3:250" the rest is "3:250", the number "3" and the value "250". Without a colon,
  // find gives npos and substr takes the whole rest as the number.
  std::string_view rest = form.substr(at + 1);
  auto colon = rest.find(':');
  std::string_view number = rest.substr(0, colon);
  Fault fault{kind->kind, 0, 0};
  if (!ParseNumber(number, fault.message) || fault.message == 0) {
    Fail(error, form, "the message number must be a whole number from 1");
    return std::nullopt;
  }
  if (kind->takesArgument) {
    // "short@3" fails here; "short@3:" has its colon and fails in ParseNumber, which refuses empty
    // text.
    if (colon == std::string_view::npos) {
      Fail(error, form, std::string(kind->name) + " needs a value after ':'");
      return std::nullopt;
    }
    if (!ParseNumber(rest.substr(colon + 1), fault.argument)) {
      Fail(error, form, "the value after ':' must be a whole number from 0 to 4294967295");
      return std::nullopt;
    }
  } else if (colon != std::string_view::npos) {
    Fail(error, form, std::string(kind->name) + " takes no value after ':'");
    return std::nullopt;
  }
  return fault;
}

std::string FormatFault(const Fault& fault) {
  const KindName& kind = KindOf(fault.kind);
  std::string text = std::string(kind.name) + "@" + std::to_string(fault.message);
  if (kind.takesArgument) text += ":" + std::to_string(fault.argument);
  return text;
}

FaultInjector::FaultInjector(std::vector<Fault> faults) : faults_(std::move(faults)) {}

// Looks ahead without counting: Emit raises count_ before comparing, so the next message has
// number count_ + 1.
bool FaultInjector::NamesNext(FaultKind kind) const {
  return std::any_of(faults_.begin(), faults_.end(),
                     [&](const Fault& f) { return f.kind == kind && f.message == count_ + 1; });
}

void FaultInjector::Emit(std::vector<std::uint8_t> message, std::uint32_t delayMs,
                         std::vector<Outgoing>& out) {
  // Counted before anything can drop it, so a silenced message still uses up its number.
  const std::uint64_t n = ++count_;
  auto names = [&](FaultKind kind) {
    return std::any_of(faults_.begin(), faults_.end(),
                       [&](const Fault& f) { return f.kind == kind && f.message == n; });
  };
  // Unlike the other faults, silence lasts: silence@3 drops message 3 and all after it, whatever
  // other faults name them.
  for (const Fault& f : faults_) {
    if (f.kind == FaultKind::kSilence && n >= f.message) return;
  }

  // Kept for the extra fault, which sends the message again undamaged.
  const std::vector<std::uint8_t> original = message;
  // The steps from here on build on each other: garbage overrides an error reply, and the later
  // ones work on what the earlier left. The reply keeps the channel from the message's low four
  // bits.
  if (names(FaultKind::kError) && message.size() > sysex::kChannelAt) {
    std::uint8_t channel = message[sysex::kChannelAt] & 0x0F;
    message = sysex::ErrorReply(channel);
  }
  if (names(FaultKind::kGarbage)) message.assign(kGarbage.begin(), kGarbage.end());
  // The mask keeps the checksum a 7-bit data byte: 0x7F becomes 0, still a wrong value.
  if (names(FaultKind::kBadSum) && message.size() == sysex::kDataLength &&
      message[sysex::kTypeAt] == sysex::kDataMessage) {
    message[sysex::kChecksumAt] = static_cast<std::uint8_t>((message[sysex::kChecksumAt] + 1) & 0x7F);
  }
  // With at least two bytes, the middle is never the first or last place: size 2 inserts at index
  // 1.
  if (names(FaultKind::kStatus) && message.size() >= 2) {
    message.insert(message.begin() + static_cast<std::ptrdiff_t>(message.size() / 2), kStrayStatus);
  }
  // A length at or above the current size changes nothing, and 0 leaves an empty message that is
  // still queued. Of several, the smallest wins.
  for (const Fault& f : faults_) {
    if (f.kind == FaultKind::kShort && f.message == n && f.argument < message.size()) {
      message.resize(f.argument);
    }
  }
  // Added up in 64 bits and then capped: 4294967295 + 10 in 32 bits would wrap round to 9 ms.
  std::uint64_t delay = delayMs;
  for (const Fault& f : faults_) {
    if (f.kind == FaultKind::kDelay && f.message == n) delay += f.argument;
  }
  delay = std::min<std::uint64_t>(delay, UINT32_MAX);
  out.push_back({std::move(message), static_cast<std::uint32_t>(delay)});
  if (names(FaultKind::kExtra)) out.push_back({original, 0});
}

}  // namespace emulator
