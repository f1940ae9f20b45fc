#include "wave/sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <optional>
#include <vector>

#include "host/records.h"
#include "wave/aiff_instrument.h"
#include "wave/loop_marks.h"
#include "wave/saved_format.h"

namespace hostapp {

namespace {

struct CloseFile {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using File = std::unique_ptr<SNDFILE, CloseFile>;

[[noreturn]] void Fail(const char* verb, const std::string& path, const std::string& reason) {
  throw WaveFileError(std::string("cannot ") + verb + " " + path + ": " + reason);
}

// libsndfile's loop modes and the 'smpl' loop types.
std::uint32_t LoopTypeOf(int mode) {
  switch (mode) {
    case SF_LOOP_ALTERNATING: return 1;
    case SF_LOOP_BACKWARD: return 2;
    default: return host::loop::kTypeForward;
  }
}
int LoopModeOf(std::uint32_t type) {
  switch (type) {
    case 1: return SF_LOOP_ALTERNATING;
    case 2: return SF_LOOP_BACKWARD;
    default: return SF_LOOP_FORWARD;
  }
}

std::uint32_t SamplePeriodNs(std::uint32_t rate) {
  return rate > 0 ? static_cast<std::uint32_t>(std::lround(1e9 / rate)) : 0;
}

bool IsEightBit(int format) {
  int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8;
}
bool IsSixteenBit(int format) { return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16; }

// The file's own sample format in words.
std::string SampleFormatName(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return "8-bit integer";
    case SF_FORMAT_PCM_16: return "16-bit integer";
    case SF_FORMAT_PCM_24: return "24-bit integer";
    case SF_FORMAT_PCM_32: return "32-bit integer";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    case SF_FORMAT_ULAW: return "u-law";
    case SF_FORMAT_ALAW: return "A-law";
    default: break;
  }
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_SUBMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) return info.name;
  return "an unnamed sample format";
}

std::string ContainerName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_TYPEMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
    std::string name = info.name;
    return name.substr(0, name.find(' '));  // "WAV (Microsoft)" -> "WAV"
  }
  return "sound file";
}

// What the header itself says of the sample data, which libsndfile keeps to itself: it
// cuts a data chunk that claims more than the file holds to what is there, and fails on a
// rate of 0 with a message of its own. WAV: the 'fmt ' rate and the 'data' length; AIFF:
// the COMM rate and frame count.
//
//   WAV   "RIFF" size "WAVE", then chunks: id(4) size(4, little-endian) body, padded even
//         'fmt ' body: format(2) channels(2) rate(4) bytesPerSec(4) blockAlign(2) bits(2)
//   AIFF  "FORM" size "AIFF"|"AIFC", then chunks: id(4) size(4, big-endian) body, padded even
//         COMM body: channels(2) frames(4) bits(2) rate(10, 80-bit extended float)
struct DeclaredHeader {
  std::optional<double> rate;
  std::optional<std::uint64_t> frames;
};

std::uint32_t LittleEndian32(const unsigned char* b) {
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
std::uint32_t BigEndian32(const unsigned char* b) {
  return static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}
double Extended80(const unsigned char* b) {
  int exponent = ((b[0] & 0x7F) << 8) | b[1];
  std::uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | b[i];
  if (exponent == 0 && mantissa == 0) return 0.0;
  double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (b[0] & 0x80) ? -value : value;
}

DeclaredHeader ReadDeclaredHeader(std::istream& in) {
  DeclaredHeader h;
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return h;
  const bool wav = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
  const bool aiff = std::memcmp(head, "FORM", 4) == 0 &&
                    (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0);
  if (!wav && !aiff) return h;
  std::uint32_t blockAlign = 0;
  std::optional<std::uint64_t> dataBytes;
  for (int chunk = 0; chunk < 64 && !(h.rate && (h.frames || dataBytes)); ++chunk) {
    unsigned char c[8];
    if (!in.read(reinterpret_cast<char*>(c), sizeof c)) break;
    const std::uint32_t size = wav ? LittleEndian32(c + 4) : BigEndian32(c + 4);
    const std::streamoff next = static_cast<std::streamoff>(in.tellg()) + size + (size & 1);
    unsigned char body[18] = {};
    if (wav && std::memcmp(c, "fmt ", 4) == 0 && size >= 16 && in.read(reinterpret_cast<char*>(body), 16)) {
      h.rate = LittleEndian32(body + 4);
      blockAlign = body[12] | body[13] << 8;
    } else if (wav && std::memcmp(c, "data", 4) == 0) {
      dataBytes = size;
      break;  // the samples follow; a chunk length beyond the file leaves nothing to walk
    } else if (aiff && std::memcmp(c, "COMM", 4) == 0 && size >= 18 &&
               in.read(reinterpret_cast<char*>(body), 18)) {
      h.frames = BigEndian32(body + 2);
      h.rate = Extended80(body + 8);
    }
    in.seekg(next);
  }
  if (dataBytes && blockAlign > 0) h.frames = *dataBytes / blockAlign;
  return h;
}

// A WAV's INFO comment (chunk LIST of type INFO, sub-chunk ICMT) as the file holds it, up to
// its first NUL: libsndfile drops one longer than its own buffer (about 2 kB) without a
// word, and with it the line of the FZ-1's marks. Nothing when the file has none.
std::optional<std::string> WavInfoComment(std::istream& in) {
  // More than any comment that carries a line of marks; the rest is not read.
  constexpr std::uint32_t kMostCommentBytes = 1u << 20;
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return std::nullopt;
  for (int chunk = 0; chunk < 64; ++chunk) {
    unsigned char c[8];
    if (!in.read(reinterpret_cast<char*>(c), sizeof c)) break;
    const std::uint32_t size = LittleEndian32(c + 4);
    const std::streamoff body = in.tellg();
    const std::streamoff next = body + size + (size & 1);
    char type[4];
    if (std::memcmp(c, "LIST", 4) == 0 && size >= 4 && in.read(type, 4) && std::memcmp(type, "INFO", 4) == 0) {
      const std::streamoff end = body + size;
      while (static_cast<std::streamoff>(in.tellg()) + 8 <= end) {
        unsigned char sub[8];
        if (!in.read(reinterpret_cast<char*>(sub), sizeof sub)) return std::nullopt;
        const std::uint32_t subSize = LittleEndian32(sub + 4);
        if (std::memcmp(sub, "ICMT", 4) == 0) {
          std::string text(std::min(subSize, kMostCommentBytes), '\0');
          in.read(text.data(), static_cast<std::streamsize>(text.size()));
          text.resize(static_cast<std::size_t>(in.gcount()));
          return text.substr(0, text.find('\0'));
        }
        in.seekg(subSize + (subSize & 1), std::ios::cur);
      }
    }
    in.clear();
    in.seekg(next);
  }
  return std::nullopt;
}

// A sound file in memory, made or read: libsndfile's virtual I/O over a growing byte vector.
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  sf_count_t position = 0;

  static MemoryFile& Of(void* user) { return *static_cast<MemoryFile*>(user); }
  static sf_count_t Length(void* user) { return static_cast<sf_count_t>(Of(user).bytes.size()); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    MemoryFile& m = Of(user);
    sf_count_t base = whence == SEEK_CUR ? m.position : whence == SEEK_END ? Length(user) : 0;
    m.position = std::max<sf_count_t>(0, base + offset);
    return m.position;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* user) {
    MemoryFile& m = Of(user);
    sf_count_t n = std::clamp<sf_count_t>(Length(user) - m.position, 0, count);
    std::memcpy(out, m.bytes.data() + m.position, static_cast<std::size_t>(n));
    m.position += n;
    return n;
  }
  static sf_count_t Write(const void* in, sf_count_t count, void* user) {
    MemoryFile& m = Of(user);
    const auto end = static_cast<std::size_t>(m.position + count);
    if (m.bytes.size() < end) m.bytes.resize(end);
    std::memcpy(m.bytes.data() + m.position, in, static_cast<std::size_t>(count));
    m.position += count;
    return count;
  }
  static sf_count_t Tell(void* user) { return Of(user).position; }
};

// The samples as the slot holds them. 8-bit files arrive from libsndfile as value << 8;
// 16-bit ones as they are; all others as floats (-1..1 for integer data) rounded to 16
// bits and clipped, a NaN or infinite one held as 0 and counted.
std::vector<std::uint8_t> ReadSamples(SNDFILE* f, const SF_INFO& info, int bits, std::uint64_t& notANumber) {
  std::size_t values = static_cast<std::size_t>(info.frames) * info.channels;
  std::vector<std::uint8_t> data;
  data.reserve(values * (bits / 8));
  constexpr sf_count_t kChunkFrames = 4096;
  if (IsEightBit(info.format) || IsSixteenBit(info.format)) {
    std::vector<short> chunk(kChunkFrames * info.channels);
    while (sf_count_t n = sf_readf_short(f, chunk.data(), kChunkFrames)) {
      for (sf_count_t i = 0; i < n * info.channels; ++i) {
        if (bits == 8) {
          data.push_back(static_cast<std::uint8_t>((chunk[i] >> 8) + 128));
        } else {
          data.push_back(static_cast<std::uint8_t>(chunk[i] & 0xFF));
          data.push_back(static_cast<std::uint8_t>((chunk[i] >> 8) & 0xFF));
        }
      }
    }
  } else {
    std::vector<float> chunk(kChunkFrames * info.channels);
    while (sf_count_t n = sf_readf_float(f, chunk.data(), kChunkFrames)) {
      for (sf_count_t i = 0; i < n * info.channels; ++i) {
        long v = 0;
        if (std::isfinite(chunk[i])) {
          v = std::clamp(std::lrint(chunk[i] * 32768.0), -32768L, 32767L);
        } else {
          ++notANumber;
        }
        data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
      }
    }
  }
  return data;
}

}  // namespace

std::string EntryKind(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISCHR(mode)) return "it is a character device";
  if (S_ISBLK(mode)) return "it is a block device";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is no regular file";
}

namespace {

// The contents of a sound file that libsndfile has opened (or failed to: `f` null); `reread`
// gives its bytes from the start again, for what libsndfile keeps to itself.
WaveFileContents ReadOpenedFile(File f, const SF_INFO& info, const std::string& path,
                                const std::function<std::unique_ptr<std::istream>()>& reread) {
  if (!f) {
    std::string why = sf_strerror(nullptr);
    if (DeclaredHeader h = ReadDeclaredHeader(*reread()); h.rate && *h.rate < 1.0)
      why = "its header gives a sample rate of 0 Hz";
    Fail("read", path, why);
  }
  if (info.channels < 1 || info.channels > 2)
    Fail("read", path,
         std::to_string(info.channels) + " channels; a wave slot holds mono or stereo waves only");
  if (info.samplerate <= 0) Fail("read", path, "its header gives a sample rate of 0 Hz");

  WaveFileContents contents;
  WaveFileFacts& facts = contents.facts;
  facts.container = ContainerName(info.format);
  facts.sampleFormat = SampleFormatName(info.format);
  facts.convertedTo16Bits = !IsEightBit(info.format) && !IsSixteenBit(info.format);
  Wave& w = contents.wave;
  w.channels = info.channels;
  w.bitsPerSample = IsEightBit(info.format) ? 8 : 16;
  w.samplesPerSec = static_cast<std::uint32_t>(info.samplerate);
  if (info.frames < 0 ||
      static_cast<std::uint64_t>(info.frames) * w.BytesPerFrame() > kMaxWaveBytes)
    Fail("read", path, std::to_string(info.frames) + " frames, too long for a wave slot (more than " +
                           std::to_string(kMaxWaveBytes >> 20) + " MiB of samples)");
  w.data = ReadSamples(f.get(), info, w.bitsPerSample, facts.notANumber);
  if (sf_error(f.get()) != SF_ERR_NO_ERROR) Fail("read", path, sf_strerror(f.get()));
  facts.framesPresent = w.Frames();
  facts.framesClaimed = std::max<std::uint64_t>(ReadDeclaredHeader(*reread()).frames.value_or(0), facts.framesPresent);

  if (const char* title = sf_get_string(f.get(), SF_STR_TITLE); title != nullptr && *title != '\0')
    w.name = title;

  SF_INSTRUMENT inst{};
  if (sf_command(f.get(), SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE) {
    int count = std::clamp(inst.loop_count, 0, static_cast<int>(std::size(inst.loops)));
    for (int i = 0; i < count; ++i) {
      if (inst.loops[i].mode == SF_LOOP_NONE) continue;
      if (w.loops.size() == host::loop::kEntries) {  // an FZ-1 voice has eight
        ++facts.loopsDropped;
        continue;
      }
      Loop l;
      l.identifier = static_cast<std::uint32_t>(w.loops.size());
      l.type = LoopTypeOf(inst.loops[i].mode);
      l.start = inst.loops[i].start;
      l.end = inst.loops[i].end > 0 ? inst.loops[i].end - 1 : 0;  // one past the end -> last frame
      l.playCount = inst.loops[i].count;
      w.loops.push_back(l);
    }
    Sampler s;
    s.samplePeriod = SamplePeriodNs(w.samplesPerSec);
    s.unityNote = static_cast<std::uint8_t>(inst.basenote);
    s.loopCount = static_cast<std::uint32_t>(w.loops.size());
    w.sampler = s;
  }

  // The FZ-1's marks and the places of the loops, from the line of the comment that keeps them;
  // a WAV's comment as the file holds it where the library gave less of it.
  std::optional<std::string> comment;
  if (const char* given = sf_get_string(f.get(), SF_STR_COMMENT); given != nullptr) comment = given;
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
    std::optional<std::string> held = WavInfoComment(*reread());
    if (held && (!comment || comment->size() < held->size())) comment = std::move(held);
  }
  if (comment) {
    CommentMarks marks = ReadMarksComment(*comment, w.loops.size());
    w.marks = marks.marks;
    w.loops = PlaceLoops(std::move(w.loops), marks.places);
    facts.marksProblem = std::move(marks.problem);
    // Marks on a loop the file lacks are no marks of its loops.
    if (w.marks) {
      if (std::string lacking = MarksWithoutLoop(w.loops, *w.marks); !lacking.empty()) {
        facts.marksWithoutLoop = std::move(lacking);
        facts.marksLeftOut = w.marks;
        w.marks.reset();
      }
    }
  }
  return contents;
}

}  // namespace

WaveFileContents ReadSoundFile(const std::string& path) {
  // Only a regular file is read, and opening it never waits (a FIFO with no writer would).
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  } opened{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (opened.fd < 0) Fail("read", path, std::strerror(errno));
  struct stat st {};
  if (::fstat(opened.fd, &st) != 0) Fail("read", path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) Fail("read", path, EntryKind(st.st_mode) + ", not a sound file");
  SF_INFO info{};
  File f(sf_open_fd(opened.fd, SFM_READ, &info, SF_FALSE));
  return ReadOpenedFile(std::move(f), info, path, [&] { return std::make_unique<std::ifstream>(path, std::ios::binary); });
}

WaveFileContents ReadSoundStream(std::istream& in, const std::string& name) {
  // More than any sound file whose samples a slot holds (24-bit samples, say, take more
  // bytes than the 16-bit ones they become).
  constexpr std::size_t kMostBytes = std::size_t{kMaxWaveBytes} * 4;
  MemoryFile memory;
  std::vector<char> chunk(1 << 16);
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    memory.bytes.insert(memory.bytes.end(), chunk.begin(), chunk.begin() + in.gcount());
    if (memory.bytes.size() > kMostBytes)
      Fail("read", name, "more than " + std::to_string(kMostBytes >> 20) + " MiB, longer than any wave slot holds");
  }
  if (in.bad()) Fail("read", name, std::strerror(errno));
  if (memory.bytes.empty()) Fail("read", name, "it is empty");
  SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write, &MemoryFile::Tell};
  SF_INFO info{};
  File f(sf_open_virtual(&io, SFM_READ, &info, &memory));
  const std::string text(memory.bytes.begin(), memory.bytes.end());
  return ReadOpenedFile(std::move(f), info, name, [&] { return std::make_unique<std::istringstream>(text); });
}

std::vector<std::uint8_t> EncodeSoundFile(const Wave& wave, const std::string& path) {
  const std::optional<SoundFormat> named = SoundFormatOf(path);
  if (!named)
    Fail("write", path, std::filesystem::path(path).extension().string() +
                            " is no sound file format written here: WAV (.wav), AIFF (.aif, .aiff) or FLAC (.flac)");
  const SoundFormat format = *named;
  const Wave w = WhatTheFormatKeeps(format, wave).wave;
  if (w.channels != 1 && w.channels != 2)
    Fail("write", path, std::to_string(w.channels) + " channels; a file of a slot is mono or stereo");
  if (w.bitsPerSample != 8 && w.bitsPerSample != 16)
    Fail("write", path, std::to_string(w.bitsPerSample) + " bits per sample; a slot holds 8 or 16");
  if (w.samplesPerSec == 0 || w.samplesPerSec > 0x7FFFFFFF) Fail("write", path, "no sample rate");

  SF_INFO info{};
  info.samplerate = static_cast<int>(w.samplesPerSec);
  info.channels = w.channels;
  // 8-bit samples are unsigned in a WAV file and signed in the others.
  switch (format) {
    case SoundFormat::kAiff: info.format = SF_FORMAT_AIFF; break;
    case SoundFormat::kFlac: info.format = SF_FORMAT_FLAC; break;
    default: info.format = SF_FORMAT_WAV; break;
  }
  info.format |= w.bitsPerSample == 16 ? SF_FORMAT_PCM_16 : format == SoundFormat::kWav ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;

  MemoryFile memory;
  SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write, &MemoryFile::Tell};
  File f(sf_open_virtual(&io, SFM_WRITE, &info, &memory));
  if (!f) Fail("write", path, sf_strerror(nullptr));
  if (w.name && !w.name->empty()) sf_set_string(f.get(), SF_STR_TITLE, w.name->c_str());
  if (const std::string marks = MarksComment(w); !marks.empty()) sf_set_string(f.get(), SF_STR_COMMENT, marks.c_str());

  std::vector<const Loop*> loops;
  for (const Loop& l : w.loops)
    if (l.type != host::loop::kTypeEmpty && l.end != 0xFFFFFFFFu && loops.size() < host::loop::kEntries)
      loops.push_back(&l);
  // An AIFF file's instrument chunk is put in after (wave/aiff_instrument.h).
  if ((w.sampler || !loops.empty()) && format == SoundFormat::kWav) {
    SF_INSTRUMENT inst{};
    inst.gain = 1;
    inst.basenote = static_cast<char>(w.sampler ? std::min<std::uint32_t>(w.sampler->unityNote & 0xFF, 127) : 60);
    inst.velocity_hi = 127;
    inst.key_hi = 127;
    inst.loop_count = static_cast<int>(loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) {
      inst.loops[i].mode = LoopModeOf(loops[i]->type);
      inst.loops[i].start = loops[i]->start;
      inst.loops[i].end = loops[i]->end + 1;  // last frame -> one past it
      inst.loops[i].count = loops[i]->playCount;
    }
    if (sf_command(f.get(), SFC_SET_INSTRUMENT, &inst, sizeof inst) != SF_TRUE)
      Fail("write", path, "libsndfile took no sampler chunk");
  }

  std::size_t frames = w.Frames();
  std::vector<short> samples(frames * w.channels);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = w.bitsPerSample == 8
                     ? static_cast<short>((w.data[i] - 128) * 256)
                     : static_cast<short>(w.data[2 * i] | (w.data[2 * i + 1] << 8));
  if (sf_writef_short(f.get(), samples.data(), static_cast<sf_count_t>(frames)) !=
      static_cast<sf_count_t>(frames))
    Fail("write", path, sf_strerror(f.get()));
  if (int e = sf_close(f.release()); e != 0) Fail("write", path, sf_error_number(e));
  if (format == SoundFormat::kAiff) return WithAiffInstrument(std::move(memory.bytes), w);
  return std::move(memory.bytes);
}

}  // namespace hostapp
