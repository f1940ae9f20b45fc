/*
 * Converts between the bytes of an FZ-1 voice file, a parameter block with its samples, and the
 * host's Wave. A read gets bounded bytes, checks the file's form, lets CheckVoice refuse the voice
 * or recount its addresses from 0, and maps the result to a wave that keeps the block. A write
 * lays the wave's fields over that kept block, or over a new one, and then lays out the sectors.
 * Two ways of counting loops meet here: bytes 18 and 19 count from 0 and use 8 for no mark, while
 * LoopMarks counts from 1 and uses 0. The functions share constants but no changing state.
 */
#include "fz1_files/voice_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fz1_files/sent_voice.h"
#include "host/records.h"
#include "platform/real48.h"
#include "wave/resample.h"

namespace hostapp {

namespace {

using namespace voice_block;

// The values a receive gives a wave's sampler record besides the period and the note.
constexpr std::uint32_t kCasioManufacturer = 0x44;
constexpr std::uint32_t kSmpteFormat30 = 30;
// Stands in when RateOfCode gives 0, so that WaveOfVoice can still build a wave from a block that
// CheckVoice has not passed.
constexpr std::uint32_t kRateOfUnknownCode = 36000;
constexpr std::uint8_t kNoteWithoutSampler = 60;

// A new voice's fields that the host does not map (see the table in the header).
constexpr std::uint16_t kPlainPlayback = 0x01D7;
// Neither 0 nor 1024, so the time of a new voice's loop marks it as neither sustain nor release.
constexpr std::uint16_t kNewLoopMark = 100;
// Steps count from 0, so 7 runs the envelope through all eight.
constexpr std::uint8_t kEnvelopeEnd = 7;
constexpr std::uint8_t kFirstRate = 127;
constexpr std::uint8_t kLaterRates = 192;
constexpr std::uint8_t kFirstLevel = 255;
constexpr std::uint8_t kNewLfoWave = 128;
constexpr std::uint8_t kNewLfoRate = 64;
constexpr std::uint8_t kNewHighestKey = 96;
constexpr std::uint8_t kNewLowestKey = 36;

// A loop address: 24 bits of it; the top byte holds flags (loop fine, skip).
constexpr std::uint32_t kAddressBits = 0xFFFFFF;

// The caller makes sure that four bytes lie at `at`. The top byte is widened to unsigned before
// its shift, because a promoted byte is a signed int and 0x80 or more would reach its sign bit.
std::uint32_t Read32(std::span<const std::uint8_t> b, std::uint32_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Read16(std::span<const std::uint8_t> b, std::uint32_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void Write32(std::span<std::uint8_t> b, std::uint32_t at, std::uint32_t v) {
  for (std::uint32_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Write16(std::span<std::uint8_t> b, std::uint32_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// One routine serves both envelopes: every offset counts from `at`, and the amplifier's and the
// filter's have the same layout.
void NewEnvelope(VoiceParameterBlock& b, std::uint32_t at) {
  b[at + kEnvelopeSustainStep] = 0;
  b[at + kEnvelopeEndStep] = kEnvelopeEnd;
  for (std::uint32_t step = 0; step < kEnvelopeSteps; ++step) {
    b[at + kEnvelopeRates + step] = step == 0 ? kFirstRate : kLaterRates;
    b[at + kEnvelopeLevels + step] = step == 0 ? kFirstLevel : 0;
  }
}

// The time of loop i for marks on loops `sustain` and `release` (FZ-1 loop numbers, 0
// none): 1024 on the release loop, else 0 on the sustain loop; a mark's time left on another
// loop becomes the driver's "neither"; other times are kept.
std::uint16_t MarkedTime(std::uint16_t time, std::uint32_t i, std::uint16_t sustain, std::uint16_t release) {
  // The release test comes first, so a loop that carries both marks gets 1024. Here i counts from
  // 0 and the marks from 1, so a mark of 0 matches no loop. With sustain 1 and release 0, loop
  // index 2 with an old time of 0 becomes 1, while a time of 100 stays 100.
  if (release == i + 1) return kMarkRelease;
  if (sustain == i + 1) return kMarkSustain;
  return time == kMarkSustain || time == kMarkRelease ? kMarkNeither : time;
}

// The last loop of the chain that byte 19 gives (8, or anything past it: all eight).
std::uint32_t EndLoopOf(const VoiceParameterBlock& b) {
  // The result is at most 7, so callers may use it as a loop index without a further test.
  return std::min<std::uint32_t>(b[kEndLoopNumber], kLoops - 1);
}

// Only the 24 address bits count. A start of 0x01000400 and an end of 0x00000400 differ in a flag
// alone, and that loop is not in use.
bool LoopInUse(const VoiceParameterBlock& b, std::uint32_t i) {
  return (Read32(b, LoopStartAt(i)) & kAddressBits) != (Read32(b, LoopEndAt(i)) & kAddressBits);
}

[[noreturn]] void Fail(const char* verb, const std::string& path, const std::string& reason) {
  throw WaveFileError(std::string("cannot ") + verb + " " + path + ": " + reason);
}

// Rounds up to whole sectors: 0 bytes need 0, 1 to 1024 need 1, and 1025 need 2.
constexpr std::uint32_t SectorsFor(std::size_t bytes) {
  return static_cast<std::uint32_t>((bytes + kVoiceFileSector - 1) / kVoiceFileSector);
}

std::string Words(std::uint64_t from, std::uint64_t to) { return std::to_string(from) + " to " + std::to_string(to); }

}  // namespace

// Needs 1016 bytes, the end of the head. Too few bytes and a missing mark both give nullopt, so a
// caller cannot tell them apart. The type byte is cast as it stands, so it may hold a value that
// Fz1FileType does not list.
std::optional<FileHead> ReadFileHead(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < file_head::kAt + file_head::kBytes) return std::nullopt;
  const std::span<const std::uint8_t> h = bytes.subspan(file_head::kAt, file_head::kBytes);
  if (Read32(h, file_head::kMark) != file_head::kMarkValue) return std::nullopt;
  FileHead head;
  head.type = static_cast<Fz1FileType>(h[file_head::kType]);
  head.banks = h[file_head::kBanks];
  head.voices = h[file_head::kVoices];
  head.blocks = Read16(h, file_head::kBlocks);
  head.waveBlocks = Read16(h, file_head::kWaveBlocks);
  return head;
}

void WriteFileHead(std::span<std::uint8_t> bytes, const FileHead& head) {
  const std::span<std::uint8_t> h = bytes.subspan(file_head::kAt, file_head::kBytes);
  // Clearing first leaves the head bytes that have no field (9, 14 and 15) at 0, whatever the
  // buffer held.
  std::fill(h.begin(), h.end(), std::uint8_t{0});
  Write32(h, file_head::kMark, file_head::kMarkValue);
  Write16(h, file_head::kVersion, file_head::kVersionValue);
  h[file_head::kType] = static_cast<std::uint8_t>(head.type);
  h[file_head::kBanks] = head.banks;
  h[file_head::kVoices] = head.voices;
  Write16(h, file_head::kBlocks, head.blocks);
  Write16(h, file_head::kWaveBlocks, head.waveBlocks);
}

bool IsVoiceFileName(std::string_view path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // std::tolower is undefined for a negative value other than EOF, so each character goes in as
  // unsigned char. A name with bytes above 127 would otherwise break that rule where char is
  // signed.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A path whose last part is only ".fzv" has no extension by std::filesystem's rules, so it does
  // not count as a voice file.
  return extension == ".fzv";
}

std::vector<std::uint8_t> ReadBoundedFile(const std::string& path, std::uint64_t largest, std::string_view longest) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type test
  // below can refuse it. O_NOCTTY keeps a terminal from becoming the process's controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) Fail("read", path, std::strerror(errno));
  // Fail leaves by an exception, so the descriptor is closed by a destructor on every way out. The
  // error text is built before the unwinding, so close cannot change the errno it reports.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The open descriptor is asked, not the path, so the entry checked is the one read even if the
  // path is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail("read", path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) Fail("read", path, EntryKind(st.st_mode) + ", not a file");
  const auto tooLong = [&](std::uint64_t size) {
    Fail("read", path, "it is " + std::to_string(size) + " bytes long, longer than " + std::string(longest));
  };
  // Tested before the buffer is made, so an oversized file never decides how much memory is taken.
  if (static_cast<std::uint64_t>(st.st_size) > largest) tooLong(static_cast<std::uint64_t>(st.st_size));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size) + 1);  // a byte more: it may grow
  std::size_t got = 0;
  // A single read may return fewer bytes than asked for, so the loop runs until the end of the
  // file or a full buffer. A read interrupted by a signal is tried again.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read", path, std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Catches growth after the fstat. With a limit of 10 and a file of 10 bytes the buffer has room
  // for 11, and an 11th byte that arrives is refused here.
  if (got > largest) tooLong(got);
  // Cuts the spare byte, and more when the file shrank between the fstat and the reads.
  bytes.resize(got);
  return bytes;
}

VoiceParameterBlock NewVoiceBlock(std::uint32_t samples) {
  // All 192 bytes start at 0, so just the fields with another value are set below. Wave start,
  // range start, the crossfades and the rate code rely on this.
  VoiceParameterBlock b{};
  Write32(b, kWaveEnd, samples);
  Write32(b, kRangeEnd, samples);
  Write16(b, kPlaybackMode, kPlainPlayback);
  b[kSustainLoopNumber] = kNoLoopNumber;
  b[kEndLoopNumber] = kNoLoopNumber;
  for (std::uint32_t i = 0; i < kLoops; ++i) {
    // Start and end at the same address make a loop not in use.
    Write32(b, LoopStartAt(i), samples);
    Write32(b, LoopEndAt(i), samples);
    Write16(b, LoopMarkAt(i), kNewLoopMark);
  }
  NewEnvelope(b, kAmplifierEnvelope);
  NewEnvelope(b, kFilterEnvelope);
  b[kLfoWave] = kNewLfoWave;
  b[kLfoRate] = kNewLfoRate;
  b[kHighestKey] = kNewHighestKey;
  b[kLowestKey] = kNewLowestKey;
  b[kUnityNote] = kNoteWithoutSampler;
  // Covers bytes 178 to 189. Bytes 190 and 191 stay 0, and the zero at 190 ends the name for
  // VoiceNameOf, which reads up to 13 bytes.
  std::fill_n(b.begin() + kName, kNameWritten, std::uint8_t{' '});
  return b;
}

// The limits themselves fall to the lower rate: 27001 gives 0, 27000 gives 1 and 13500 gives 2. A
// value of 2^31 or more turns negative in the cast and gives 2.
std::uint8_t RateCodeFor(std::uint32_t samplesPerSec) {
  const auto rate = static_cast<std::int32_t>(samplesPerSec);  // compared as the driver does, signed
  if (rate > 27000) return 0;
  if (rate > 13500) return 1;
  return 2;
}

// The 0 is a signal, not a rate: CheckVoice refuses the voice on it, and WaveOfVoice puts 36000 in
// its place.
std::uint32_t RateOfCode(std::uint8_t rateCode) {
  switch (rateCode) {
    case 0: return 36000;
    case 1: return 18000;
    case 2: return 9000;
    default: return 0;
  }
}

std::uint32_t SamplePeriodOf(std::uint32_t samplesPerSec) {
  using platform::Real48;
  // The rate is divided by 1000 first and the quotient then divides 1000000, all in Real48;
  // another order or number type could round differently. For 36000 the quotient is 36 and the
  // period 27777.8 before rounding. A rate of 0 would divide by zero, so its period is set to 1.
  Real48 q = Real48::FromInt(static_cast<std::int32_t>(samplesPerSec)) / Real48::FromInt(1000);
  Real48 period = q.IsZero() ? Real48::FromInt(1) : Real48::FromInt(1000000) / q;
  return static_cast<std::uint32_t>(period.Round());
}

std::int64_t VoiceLength(const VoiceParameterBlock& block) {
  // The subtraction wraps as unsigned and the cast then gives it a sign: start 10 and end 4 yield
  // -6, not a huge length.
  return static_cast<std::int32_t>(Read32(block, kWaveEnd) - Read32(block, kWaveStart));
}

std::string VoiceNameOf(const VoiceParameterBlock& block) {
  std::string name;
  for (std::uint32_t k = kName; k < kName + kNameRead && block[k] != 0; ++k) name += static_cast<char>(block[k]);
  // For a name of nothing but spaces find_last_not_of returns npos, and npos + 1 wraps to 0, so
  // the whole string is erased.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// The refusals come first, and the first one that applies returns with the block untouched. After
// them the voice is always taken: a bad range, loop number or loop is replaced, not refused.
CheckedVoice CheckVoice(const VoiceParameterBlock& block, std::uint64_t memoryAddress, std::uint64_t memorySamples,
                        std::string_view memoryName) {
  CheckedVoice c;
  c.block = block;  // as it is, for a voice refused
  const std::uint32_t start = Read32(block, kWaveStart), end = Read32(block, kWaveEnd);
  const std::string addresses = "wave start " + std::to_string(start) + ", wave end " + std::to_string(end);
  // Must stand before the length tests, as end - start would wrap to a large number if the end lay
  // below the start.
  if (end <= start) {
    c.refusal = "it holds no sample (" + addresses + ")";
    return c;
  }
  if (end - start > kMaxVoiceSamples) {
    c.refusal = "it is " + std::to_string(end - start) + " samples long (" + addresses + "), more than an FZ-1 holds (" +
                std::to_string(kMaxVoiceSamples) + ")";
    return c;
  }
  // With start known to be at or above memoryAddress, and end above start, the second subtraction
  // cannot wrap. For a memory at 500, a voice from 500 to 800 needs 300 samples there.
  if (start < memoryAddress || end - memoryAddress > memorySamples) {
    c.refusal = "its samples (" + Words(start, end) + ") lie beyond the " + std::to_string(memorySamples) +
                " samples that " + std::string(memoryName) + " holds";
    return c;
  }
  if (RateOfCode(block[kRateCode]) == 0) {
    c.refusal = "its rate code " + std::to_string(block[kRateCode]) +
                " is none of the FZ-1's (0 36000 Hz, 1 18000 Hz, 2 9000 Hz)";
    return c;
  }
  c.first = start - memoryAddress;
  c.length = end - start;
  // The new addresses go into b, while the raw ones are still read from `block`. Reading them back
  // from b would mix addresses that have had the start taken off with ones that have not.
  VoiceParameterBlock& b = c.block;
  Write32(b, kWaveStart, 0);
  Write32(b, kWaveEnd, c.length);

  // The range: within the samples, else the whole of them.
  std::uint32_t rangeStart = Read32(block, kRangeStart), rangeEnd = Read32(block, kRangeEnd);
  // The bounds are inclusive, so a range may be empty or fill the whole voice. With samples 1000
  // to 5000, a range of 1200 to 4800 passes and is stored as 200 to 3800.
  if (!(start <= rangeStart && rangeStart <= rangeEnd && rangeEnd <= end)) {
    c.warnings.push_back("its range (" + Words(rangeStart, rangeEnd) + ") lies outside its samples (" +
                         Words(start, end) + "): the whole voice is taken");
    rangeStart = start;
    rangeEnd = end;
  }
  Write32(b, kRangeStart, rangeStart - start);
  Write32(b, kRangeEnd, rangeEnd - start);

  if (b[kSustainLoopNumber] > kNoLoopNumber) {
    c.warnings.push_back("its sustain loop number " + std::to_string(b[kSustainLoopNumber]) +
                         " is none of 0 to 8: no sustain loop");
    b[kSustainLoopNumber] = kNoLoopNumber;
  }
  if (b[kEndLoopNumber] > kNoLoopNumber) {
    c.warnings.push_back("its end loop number " + std::to_string(b[kEndLoopNumber]) +
                         " is none of 0 to 8: all eight loops are taken");
    b[kEndLoopNumber] = kNoLoopNumber;
  }
  const std::uint32_t chainEnd = EndLoopOf(b);
  for (std::uint32_t i = 0; i < kLoops; ++i) {
    const std::uint32_t startWord = Read32(block, LoopStartAt(i)), endWord = Read32(block, LoopEndAt(i));
    const std::uint32_t loopStart = startWord & kAddressBits, loopEnd = endWord & kAddressBits;
    const bool inUse = loopStart != loopEnd;
    const bool within = rangeStart <= loopStart && loopStart <= loopEnd && loopEnd <= rangeEnd;
    // A loop not in use need not lie within the range: anywhere in the samples will do, for
    // example at the wave end when the range stops earlier. Its start equals its end, so testing
    // one of them is enough.
    if (within || (!inUse && start <= loopStart && loopStart <= end)) {
      // The flags in the top byte go back unchanged. The new address is at most the voice's
      // length, 2^20 or less, so it cannot run into them.
      Write32(b, LoopStartAt(i), (startWord & ~kAddressBits) | (loopStart - start));
      Write32(b, LoopEndAt(i), (endWord & ~kAddressBits) | (loopEnd - start));
      continue;
    }
    // Dropped: not in use, where the instrument keeps a loop not in use.
    if (inUse && i <= chainEnd)
      c.warnings.push_back("its loop " + std::to_string(i + 1) + " (" + Words(loopStart, loopEnd) +
                           ") does not lie within its range (" + Words(rangeStart, rangeEnd) + "): dropped");
    // The whole word is written, flags included, and the loop becomes one not in use. With a wave
    // start of 1000 and a range end of 5000, a loop from 2000 to 6000 becomes 4000 to 4000. The
    // other loops keep their numbers; a sustain byte that names this one stays, and WaveOfVoice
    // then gives no mark for it.
    Write32(b, LoopStartAt(i), rangeEnd - start);
    Write32(b, LoopEndAt(i), rangeEnd - start);
  }
  return c;
}

Wave WaveOfVoice(const VoiceParameterBlock& block, std::span<const std::int16_t> samples) {
  Wave w;
  w.channels = 1;
  w.bitsPerSample = 16;
  const std::uint32_t rate = RateOfCode(block[kRateCode]);
  w.samplesPerSec = rate != 0 ? rate : kRateOfUnknownCode;

  // Bounded on both sides: a negative length gives no frames, and a block that claims more than
  // `samples` holds does not read past them.
  const auto length = static_cast<std::size_t>(std::clamp<std::int64_t>(VoiceLength(block), 0, samples.size()));
  w.data.resize(2 * length);
  for (std::size_t n = 0; n < length; ++n) {
    w.data[2 * n] = static_cast<std::uint8_t>(samples[n]);
    w.data[2 * n + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(samples[n]) >> 8);
  }
  // Set even when it is empty, so a later write keeps an empty name and does not take the file's
  // stem.
  w.name = VoiceNameOf(block);

  Sampler s;
  s.manufacturer = kCasioManufacturer;
  s.samplePeriod = SamplePeriodOf(w.samplesPerSec);
  s.unityNote = block[kUnityNote];
  s.smpteFormat = kSmpteFormat30;
  // Does not depend on how many loops are in use, since unused ones get an entry below as well.
  s.loopCount = host::loop::kEntries;
  w.sampler = s;

  // A loop that ends at the wave's end ends on its last frame.
  const auto frames = static_cast<std::uint32_t>(std::max<std::int64_t>(VoiceLength(block), 0));
  for (std::uint32_t i = 0; i < kLoops; ++i) {
    const std::uint32_t start = Read32(block, LoopStartAt(i)) & kAddressBits;
    // In a voice of 1000 samples a loop end of 1000 becomes 999, while 900 stays 900. Zero frames
    // are handled apart, because frames - 1 would wrap.
    const std::uint32_t end = std::min(Read32(block, LoopEndAt(i)) & kAddressBits, frames > 0 ? frames - 1 : 0);
    // A loop can become empty through the clipping: 999 to 1000 in a voice of 1000 samples ends as
    // 999 to 999 and is entered as unused. An entry is pushed in either case, so that index i in
    // the list is always loop i.
    w.loops.push_back(!LoopInUse(block, i) || start >= end
                          ? UnusedLoop(i)
                          : Loop{host::loop::kFirstIdentifier + i, host::loop::kTypeForward, start, end, 0, 0});
  }
  // Looks at the finished entries, not the block, so a loop that the clipping emptied cannot carry
  // a mark either.
  const auto inUse = [&](std::uint32_t i) { return w.loops[i].type != host::loop::kTypeEmpty; };
  LoopMarks marks;
  const std::uint32_t sustain = block[kSustainLoopNumber], release = EndLoopOf(block);
  // The bound is tested first, since a sustain byte of 8 (none) would index past the eight
  // entries. Byte value 2 gives mark 3.
  if (sustain < kLoops && inUse(sustain)) marks.sustain = static_cast<std::uint16_t>(sustain + 1);
  // The end loop alone is no release mark; its time must be 1024 as well. Without that the loop
  // just ends the chain.
  if (Read16(block, LoopMarkAt(release)) == kMarkRelease && inUse(release))
    marks.release = static_cast<std::uint16_t>(release + 1);
  w.marks = marks;
  // Carries the fields that Wave has no place for, such as envelopes and LFO, to a later write.
  w.parameterBlock = block;
  return w;
}

VoiceParameterBlock VoiceBlockOf(const Wave& wave, std::uint32_t samples, LoopMarks marks,
                                 std::string_view fallbackName, VoiceParameterBlock b) {
  // The name: the wave's first 12 bytes (a zero among them ends it), else the fallback's,
  // padded with spaces, then two zero bytes.
  std::string_view name = wave.name ? std::string_view(*wave.name) : fallbackName;
  // Without a zero byte find returns npos, which the minimum ignores. "Grand Piano Left" is cut to
  // its first 12 characters, "Grand Piano " with the space, and a later read drops that space.
  name = name.substr(0, std::min<std::size_t>({name.size(), kNameWritten, name.find('\0')}));
  // The padding is laid down before the copy, so that a short name leaves nothing of the base
  // block's longer one behind it.
  std::fill_n(b.begin() + kName, kNameWritten, std::uint8_t{' '});
  std::fill_n(b.begin() + kName + kNameWritten, kNameBytes - kNameWritten, std::uint8_t{0});
  std::copy(name.begin(), name.end(), b.begin() + kName);

  b[kRateCode] = RateCodeFor(wave.samplesPerSec);
  Write32(b, kWaveStart, 0);
  Write32(b, kRangeStart, 0);
  Write32(b, kWaveEnd, samples);
  Write32(b, kRangeEnd, samples);
  // Without a sampler record the note becomes 60 even when the base block holds another.
  b[kUnityNote] = wave.sampler ? static_cast<std::uint8_t>(wave.sampler->unityNote) : kNoteWithoutSampler;
  b[kSustainLoopNumber] = marks.sustain != 0 ? static_cast<std::uint8_t>(marks.sustain - 1) : kNoLoopNumber;
  b[kEndLoopNumber] = marks.release != 0 ? static_cast<std::uint8_t>(marks.release - 1) : kNoLoopNumber;

  for (std::uint32_t i = 0; i < kLoops; ++i) {
    // These defaults also serve a loop entry of the empty type and an index past the end of the
    // wave's list, so all eight loops are always written.
    std::uint32_t start = samples, end = samples;
    if (i < wave.loops.size() && wave.loops[i].type != host::loop::kTypeEmpty) {
      start = wave.loops[i].start;
      end = wave.loops[i].end;
    }
    Write32(b, LoopStartAt(i), start);
    Write32(b, LoopEndAt(i), end);
    // The old time comes from the base block, so a crossing of old and new marks is settled here:
    // a loop that has lost its mark turns to 1, and an ordinary time survives.
    Write16(b, LoopMarkAt(i), MarkedTime(Read16(b, LoopMarkAt(i)), i, marks.sustain, marks.release));
  }
  return b;
}

std::vector<std::uint8_t> EncodeVoiceFile(const Wave& wave, const std::string& path, int channel) {
  VoiceFile voice;
  voice.samples = SentSamples(wave, channel);
  if (voice.samples.empty()) Fail("write", path, "the wave holds no sample frames; a voice file needs one at least");
  if (voice.samples.size() > kMaxVoiceSamples)
    Fail("write", path, std::to_string(voice.samples.size()) + " frames; an FZ-1 voice holds at most " +
                            std::to_string(kMaxVoiceSamples));
  // The narrowing loses nothing, as the length has just been held to kMaxVoiceSamples.
  const auto n = static_cast<std::uint32_t>(voice.samples.size());
  const VoiceParameterBlock base = wave.parameterBlock.value_or(NewVoiceBlock(n));
  voice.block = VoiceBlockOf(wave, n, DefaultMarks(wave), std::filesystem::path(path).stem().string(), base);
  // A wave written back as it was read keeps its block, also where the mapping would have
  // put a field otherwise and a reading cannot tell.
  if (wave.parameterBlock && VoiceLength(base) == n) {
    // Both blocks are read as waves over the same samples. A loop end of 1000 in a voice of 1000
    // samples reads as 999 and is mapped back as 999; both blocks then read alike, and the base
    // with its 1000 is kept.
    Wave before = WaveOfVoice(base, voice.samples), after = WaveOfVoice(voice.block, voice.samples);
    // The kept blocks are removed before the comparison, because they differ in just the cases
    // this is meant to find equal.
    before.parameterBlock.reset();
    after.parameterBlock.reset();
    if (before == after) voice.block = base;
  }
  return EncodeVoiceFile(voice);
}

std::string LeftOutOfVoiceFile(const Wave& w) {
  std::vector<std::string> said;
  if (w.channels == 2) said.push_back("the right channel is left out: an FZ-1 voice file holds one channel, the left");
  if (!IsFz1Rate(w.samplesPerSec))
    said.push_back("its rate of " + std::to_string(w.samplesPerSec) + " Hz is no FZ-1 rate: the voice file says " +
                   std::to_string(NearestFz1Rate(w.samplesPerSec)) + " Hz, and " + Fz1PlaybackNote(w.samplesPerSec));
  std::string leftOut;
  for (const std::string& s : said) leftOut += (leftOut.empty() ? "" : "; ") + s;
  return leftOut;
}

std::vector<std::uint8_t> EncodeVoiceFile(const VoiceFile& voice) {
  const std::uint32_t waveSectors = SectorsFor(2 * voice.samples.size());
  // The zero fill supplies the gaps after the block and the head and the tail of the last sector.
  // 300 samples take 600 bytes, so one wave sector, and the file is 2048 bytes long.
  std::vector<std::uint8_t> bytes(kVoiceFileSector * (1 + waveSectors), 0);
  std::copy(voice.block.begin(), voice.block.end(), bytes.begin());
  // The counts are 16 bits wide. A voice of kMaxVoiceSamples needs 2048 wave sectors and fits; the
  // length is not tested here, so the caller keeps to that limit.
  WriteFileHead(bytes, {Fz1FileType::kVoice, 0, 1, static_cast<std::uint16_t>(1 + waveSectors),
                        static_cast<std::uint16_t>(waveSectors)});
  for (std::size_t n = 0; n < voice.samples.size(); ++n) {
    const auto v = static_cast<std::uint16_t>(voice.samples[n]);
    bytes[kVoiceFileSector + 2 * n] = static_cast<std::uint8_t>(v);
    bytes[kVoiceFileSector + 2 * n + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return bytes;
}

// Bytes that are no voice file throw, while a voice that breaks the rule comes back with its
// refusal filled in, so a caller can report it without catching anything.
VoiceOfFile CheckVoiceFile(std::span<const std::uint8_t> bytes, const std::string& path) {
  if (bytes.size() < voice_block::kSize)
    Fail("read", path, "it is " + std::to_string(bytes.size()) + " bytes long, shorter than a voice's " +
                           std::to_string(voice_block::kSize) + "-byte parameter block");
  if (bytes.size() > kMaxVoiceFileBytes)
    Fail("read", path, "it is " + std::to_string(bytes.size()) + " bytes long, longer than any FZ-1 voice file (" +
                           std::to_string(kMaxVoiceFileBytes) + " bytes)");
  // A file without a head is accepted; a head counts against the file only when it names another
  // type.
  if (const std::optional<FileHead> head = ReadFileHead(bytes); head && head->type != Fz1FileType::kVoice)
    Fail("read", path, head->type == Fz1FileType::kFullDump
                           ? "its head says it is a full dump, not a voice file (fz1 disk list shows its voices)"
                           : "its head says it is an FZ-1 file of type " + std::to_string(static_cast<int>(head->type)) +
                                 ", not a voice file");
  VoiceParameterBlock block{};
  std::copy_n(bytes.begin(), voice_block::kSize, block.begin());
  // The size test keeps the subtraction from wrapping for a file that ends within its first
  // sector, which then has 0 samples. An odd last byte is ignored, and the zeros that fill the
  // last sector count as present.
  const std::size_t present = bytes.size() > kVoiceFileSector ? (bytes.size() - kVoiceFileSector) / 2 : 0;
  VoiceOfFile read;
  // The voice's own wave start is passed as the memory's address, so `first` comes out as 0 and
  // the copy below can begin right at the second sector.
  read.checked = CheckVoice(block, Read32(block, kWaveStart), present, "the file");
  if (!read.checked.refusal.empty()) return read;
  read.voice.block = read.checked.block;
  read.voice.warnings = read.checked.warnings;
  // CheckVoice has held this length to `present`, which keeps the reads below within `bytes`.
  read.voice.samples.resize(read.checked.length);
  for (std::size_t n = 0; n < read.voice.samples.size(); ++n)
    read.voice.samples[n] =
        static_cast<std::int16_t>(bytes[kVoiceFileSector + 2 * n] | bytes[kVoiceFileSector + 2 * n + 1] << 8);
  return read;
}

VoiceFile DecodeVoiceFile(std::span<const std::uint8_t> bytes, const std::string& path) {
  VoiceOfFile read = CheckVoiceFile(bytes, path);
  if (!read.checked.refusal.empty()) Fail("read", path, "its voice: " + read.checked.refusal);
  // The move is written out because a member of a local object is not moved by itself on return;
  // without it the samples would be copied.
  return std::move(read.voice);
}

WaveFileContents VoiceFileContents(const VoiceFile& voice) {
  WaveFileContents contents;
  contents.wave = WaveOfVoice(voice.block, voice.samples);
  WaveFileFacts& facts = contents.facts;
  facts.container = "FZ-1 voice";
  facts.sampleFormat = "16-bit integer";
  // Both counts are the same because CheckVoice refuses a voice whose samples are not all there,
  // so a decoded voice is never a partial one.
  facts.framesClaimed = facts.framesPresent = contents.wave.Frames();
  for (const std::string& w : voice.warnings) facts.blockProblem += (facts.blockProblem.empty() ? "" : "; ") + w;
  return contents;
}

WaveFileContents ReadVoiceFile(const std::string& path) {
  // The limit applies before the file is loaded. CheckVoiceFile tests it again for callers that
  // already hold the bytes.
  const std::vector<std::uint8_t> bytes =
      ReadBoundedFile(path, kMaxVoiceFileBytes, "any FZ-1 voice file (" + std::to_string(kMaxVoiceFileBytes) + " bytes)");
  return VoiceFileContents(DecodeVoiceFile(bytes, path));
}

}  // namespace hostapp
