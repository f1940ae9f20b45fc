// The FZ-1's disks and files laid out by hand, from the byte layout the instrument writes
// and nothing of fz1_files/, so that a test of a reader or a writer cannot pass by
// sharing its mistake: a formatted disk, files in runs that begin with their information
// sector, voice blocks, voice files and full dumps with or without their head; and the way
// back, a file's entry, runs, counts and data as an image holds them.
//
// Header only, so each test program compiles it with its own flags.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace by_hand {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = 1024;
constexpr std::size_t kImage = 1280 * kSector;

inline void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t Get16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
inline std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
// Text in a field of `width` bytes, padded with spaces.
inline void PutText(Bytes& b, std::size_t at, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) b[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}
inline void MarkInUse(Bytes& b, std::size_t sector) { b[128 + sector / 8] |= static_cast<std::uint8_t>(1 << (sector % 8)); }

// A formatted disk: the label (and its copy), the value 2, sectors 0 and 1 in use, 0xFF from
// byte 288; an empty directory.
inline Bytes Formatted(const std::string& label) {
  Bytes b(kImage, 0);
  PutText(b, 0, label, 12);
  Put16(b, 14, 2);
  PutText(b, 16, label, 12);
  MarkInUse(b, 0);
  MarkInUse(b, 1);
  for (std::size_t k = 288; k < 1024; ++k) b[k] = 0xFF;
  return b;
}

using Runs = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
struct File {
  std::string name;
  std::uint8_t type = 1;   // 0 full dump, 1 voice
  std::uint8_t disk = 0;   // the disk number
  Runs runs = {};          // the first run's first sector is the information sector
  std::uint16_t banks = 0, voices = 1, waveSectors = 0;
  Bytes data = {};         // from the sector after the information sector on, along the runs
};
// Writes directory entry `index`, the information sector, the data and the map bits of a
// file as the instrument lays it out.
inline void Add(Bytes& image, std::size_t index, const File& f) {
  const std::size_t e = kSector + 16 * index;
  PutText(image, e, f.name, 12);
  image[e + 12] = f.type;
  image[e + 13] = f.disk;
  Put16(image, e + 14, f.runs.front().first);
  const std::size_t info = kSector * f.runs.front().first;
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(info), kSector, 0);
  for (std::size_t r = 0; r < f.runs.size(); ++r) {
    Put16(image, info + 4 * r, f.runs[r].first);
    Put16(image, info + 4 * r + 2, f.runs[r].second);
  }
  Put16(image, info + 1018, f.banks);
  Put16(image, info + 1020, f.voices);
  Put16(image, info + 1022, f.waveSectors);
  std::size_t from = 0;
  bool first = true;
  for (auto [a, z] : f.runs)
    for (std::size_t s = a; s <= z; ++s) {
      MarkInUse(image, s);
      if (first) {  // the information sector
        first = false;
        continue;
      }
      for (std::size_t k = 0; k < kSector; ++k, ++from) image[kSector * s + k] = from < f.data.size() ? f.data[from] : 0;
    }
}
// The same file as earlier fz1 builds wrote it: its information sector `info` outside the
// runs, which hold the data alone.
inline void AddEarlierForm(Bytes& image, std::size_t index, std::uint16_t info, File f) {
  f.runs.insert(f.runs.begin(), {info, info});
  Add(image, index, f);
  const std::size_t at = kSector * info;
  for (std::size_t r = 0; r + 1 < f.runs.size(); ++r) {  // the runs without the information sector
    Put16(image, at + 4 * r, f.runs[r + 1].first);
    Put16(image, at + 4 * r + 2, f.runs[r + 1].second);
  }
  Put16(image, at + 4 * (f.runs.size() - 1), 0);
  Put16(image, at + 4 * (f.runs.size() - 1) + 2, 0);
}

// A file as an image holds it: the entry, its runs, counts and the data after its
// information sector.
struct OnDisk {
  std::string name;  // the 12 bytes of the entry
  std::uint8_t type = 0, disk = 0;
  std::uint16_t info = 0;
  Runs runs;
  std::uint16_t banks = 0, voices = 0, waveSectors = 0;
  Bytes data;
};
inline OnDisk Entry(const Bytes& image, std::size_t index) {
  OnDisk f;
  const std::size_t e = kSector + 16 * index;
  f.name.assign(image.begin() + static_cast<std::ptrdiff_t>(e), image.begin() + static_cast<std::ptrdiff_t>(e + 12));
  f.type = image[e + 12];
  f.disk = image[e + 13];
  f.info = static_cast<std::uint16_t>(Get16(image, e + 14));
  // An entry in no use (its name's first byte 0) has no information sector to read.
  if (image[e] == 0 || f.info == 0 || kSector * (f.info + 1) > image.size()) return f;
  const std::size_t info = kSector * f.info;
  for (std::size_t r = 0; r < 254 && Get16(image, info + 4 * r) != 0; ++r)
    f.runs.push_back({static_cast<std::uint16_t>(Get16(image, info + 4 * r)), static_cast<std::uint16_t>(Get16(image, info + 4 * r + 2))});
  f.banks = static_cast<std::uint16_t>(Get16(image, info + 1018));
  f.voices = static_cast<std::uint16_t>(Get16(image, info + 1020));
  f.waveSectors = static_cast<std::uint16_t>(Get16(image, info + 1022));
  bool first = true;
  for (auto [a, z] : f.runs)
    for (std::size_t s = a; s <= z && kSector * (s + 1) <= image.size(); ++s) {
      if (first) {
        first = false;
        continue;
      }
      f.data.insert(f.data.end(), image.begin() + static_cast<std::ptrdiff_t>(kSector * s),
                    image.begin() + static_cast<std::ptrdiff_t>(kSector * (s + 1)));
    }
  return f;
}

// A voice's 192-byte block. Addresses are word addresses; a loop not given is not in use
// (start = end = range end); `times` are the loop times (100 for those not given).
struct Voice {
  std::string name = "VOICE";
  std::uint32_t waveStart = 0, waveEnd = 1000;
  std::uint32_t rangeStart = 0, rangeEnd = 1000;  // set both with the wave's by Block()
  std::uint8_t rateCode = 1, note = 60;
  std::uint8_t sustain = 8, endLoop = 8;  // bytes 18 and 19
  std::vector<std::pair<std::uint32_t, std::uint32_t>> loops = {};
  std::vector<std::uint16_t> times = {};
};
inline Bytes Block(const Voice& v) {
  Bytes b(192, 0);
  Put32(b, 0, v.waveStart);
  Put32(b, 4, v.waveEnd);
  Put32(b, 8, v.rangeStart);
  Put32(b, 12, v.rangeEnd);
  Put16(b, 16, 0x101D);
  b[18] = v.sustain;
  b[19] = v.endLoop;
  for (std::size_t i = 0; i < 8; ++i) {
    const bool given = i < v.loops.size();
    Put32(b, 20 + 4 * i, given ? v.loops[i].first : v.rangeEnd);
    Put32(b, 52 + 4 * i, given ? v.loops[i].second : v.rangeEnd);
    Put16(b, 100 + 2 * i, i < v.times.size() ? v.times[i] : 100);
  }
  b[176] = v.note;
  b[177] = v.rateCode;
  PutText(b, 178, v.name, 12);
  return b;
}

// The 16-byte head at byte 1000 of a file's first sector.
inline void PutHead(Bytes& file, std::uint8_t type, std::uint8_t banks, std::uint8_t voices, std::uint16_t blocks,
                    std::uint16_t waveBlocks) {
  Put32(file, 1000, 0x1C679068);
  Put16(file, 1004, 1);
  file[1006] = type;
  file[1007] = banks;
  file[1008] = voices;
  file[1009] = 0;
  Put16(file, 1010, blocks);
  Put16(file, 1012, waveBlocks);
  Put16(file, 1014, 0);
}

// Sample n of a test's wave memory: a ramp that wraps, different at every address.
inline std::int16_t SampleAt(std::size_t n) { return static_cast<std::int16_t>(n * 7 - 20000); }
inline void PutSamples(Bytes& b, std::size_t at, std::size_t from, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) Put16(b, at + 2 * n, static_cast<std::uint16_t>(SampleAt(from + n)));
}

// A voice file: the block, zeros, the head when asked, the samples SampleAt(from...) from
// byte 1024, zeros to the end of the last sector.
inline Bytes VoiceFile(const Voice& v, bool head, std::size_t from = 0) {
  const std::size_t length = v.waveEnd - v.waveStart;
  const std::size_t waveSectors = (2 * length + kSector - 1) / kSector;
  Bytes b(kSector * (1 + waveSectors), 0);
  const Bytes block = Block(v);
  std::copy(block.begin(), block.end(), b.begin());
  if (head) PutHead(b, 1, 0, 1, static_cast<std::uint16_t>(1 + waveSectors), static_cast<std::uint16_t>(waveSectors));
  PutSamples(b, kSector, from, length);
  return b;
}

// A full dump: `banks` bank sectors (each with a key-split count and a name), the voices'
// records four a sector (`stale` more records after them, copies of the first voice), and
// `waveSectors` of wave memory holding SampleAt(n) at word address n.
struct Dump {
  std::vector<std::pair<std::uint16_t, std::string>> banks = {};  // key-split count, name
  std::vector<Voice> voices = {};
  std::size_t stale = 0;
  std::uint16_t waveSectors = 4;
  bool head = true;
};
inline Bytes FullDump(const Dump& d) {
  const std::size_t voiceSectors = (d.voices.size() + d.stale + 3) / 4;
  const std::size_t memoryAt = kSector * (d.banks.size() + voiceSectors);
  Bytes b(memoryAt + kSector * d.waveSectors, 0);
  for (std::size_t k = 0; k < d.banks.size(); ++k) {
    Put16(b, kSector * k, d.banks[k].first);
    PutText(b, kSector * k + 642, d.banks[k].second, 12);
  }
  for (std::size_t v = 0; v < d.voices.size() + d.stale; ++v) {
    const Bytes block = Block(d.voices[v < d.voices.size() ? v : 0]);
    std::copy(block.begin(), block.end(), b.begin() + static_cast<std::ptrdiff_t>(kSector * d.banks.size() + 256 * v));
  }
  PutSamples(b, memoryAt, 0, kSector * d.waveSectors / 2);
  if (d.head)
    PutHead(b, 0, static_cast<std::uint8_t>(d.banks.size()), static_cast<std::uint8_t>(d.voices.size()),
            static_cast<std::uint16_t>(d.banks.size() + (d.voices.size() + 3) / 4 + d.waveSectors), d.waveSectors);
  return b;
}

// The samples SampleAt(from ...) of a voice, as a wave's 16-bit data.
inline Bytes WaveData(std::size_t from, std::size_t count) {
  Bytes b(2 * count);
  PutSamples(b, 0, from, count);
  return b;
}

// A full dump's bank sector key split k, as the instrument lays the arrays out.
struct Split {
  std::uint8_t high = 127, low = 0, highVelocity = 127, lowVelocity = 1, root = 60, channel = 0, outputs = 0xFF,
               level = 127;
  std::uint16_t voice = 0;
  bool operator==(const Split&) const = default;
};
inline void PutSplit(Bytes& dump, std::size_t bank, std::size_t k, const Split& s) {
  const std::size_t at = kSector * bank;
  dump[at + 2 + k] = s.high;
  dump[at + 66 + k] = s.low;
  dump[at + 130 + k] = s.highVelocity;
  dump[at + 194 + k] = s.lowVelocity;
  dump[at + 258 + k] = s.root;
  dump[at + 322 + k] = s.channel;
  dump[at + 386 + k] = s.outputs;
  dump[at + 450 + k] = s.level;
  Put16(dump, at + 514 + 2 * k, s.voice);
}

// A full dump read back by hand, with its head's counts: the banks (name and splits), the
// voice blocks, and each voice's samples from its own wave start.
struct ReadBank {
  std::string name;  // the 12 bytes at 642
  std::vector<Split> splits;
};
struct ReadVoice {
  Bytes block;                        // 192 bytes
  std::string name;                   // bytes 178-189
  std::uint32_t waveStart = 0, waveEnd = 0;
  std::vector<std::int16_t> samples;  // wave start to wave end
};
struct ReadDump {
  std::uint32_t headMark = 0;
  std::uint8_t type = 0xFF, banks = 0, voices = 0;
  std::uint16_t blocks = 0, waveBlocks = 0;
  std::vector<ReadBank> bankList;
  std::vector<ReadVoice> voiceList;
  std::size_t memoryAt = 0;  // where the wave memory starts in the bytes
};
inline ReadDump DumpOf(const Bytes& b) {
  ReadDump d;
  d.headMark = Get32(b, 1000);
  d.type = b[1006];
  d.banks = b[1007];
  d.voices = b[1008];
  d.blocks = static_cast<std::uint16_t>(Get16(b, 1010));
  d.waveBlocks = static_cast<std::uint16_t>(Get16(b, 1012));
  for (std::size_t k = 0; k < d.banks; ++k) {
    ReadBank bank;
    const std::size_t at = kSector * k;
    bank.name.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 642), b.begin() + static_cast<std::ptrdiff_t>(at + 654));
    for (std::size_t s = 0; s < Get16(b, at); ++s)
      bank.splits.push_back({b[at + 2 + s], b[at + 66 + s], b[at + 130 + s], b[at + 194 + s], b[at + 258 + s],
                             b[at + 322 + s], b[at + 386 + s], b[at + 450 + s],
                             static_cast<std::uint16_t>(Get16(b, at + 514 + 2 * s))});
    d.bankList.push_back(bank);
  }
  d.memoryAt = kSector * (d.banks + (d.voices + 3u) / 4);
  for (std::size_t v = 0; v < d.voices; ++v) {
    ReadVoice voice;
    const std::size_t at = kSector * d.banks + 256 * v;
    voice.block.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 192));
    voice.name.assign(voice.block.begin() + 178, voice.block.begin() + 190);
    voice.waveStart = Get32(voice.block, 0);
    voice.waveEnd = Get32(voice.block, 4);
    for (std::uint32_t n = voice.waveStart; n < voice.waveEnd && d.memoryAt + 2 * n + 1 < b.size(); ++n)
      voice.samples.push_back(static_cast<std::int16_t>(Get16(b, d.memoryAt + 2 * n)));
    d.voiceList.push_back(voice);
  }
  return d;
}

}  // namespace by_hand
