/*
 * Adds loop markers and instrument data to an AIFF file held in memory. Up to two usable loops are
 * picked from the wave, the MARK and INST bodies are built from them, and the finished chunks are
 * spliced in ahead of the sound data. The FORM size is rewritten last, since it depends on the
 * final length.
 */
#include "wave/aiff_instrument.h"

#include <algorithm>
#include <cstring>

#include "host/records.h"

namespace hostapp {

namespace {

constexpr std::size_t kFormSize = 4;     // "FORM" size(4) "AIFF", then the chunks
constexpr std::size_t kFirstChunk = 12;
constexpr std::size_t kChunkHead = 8;    // id(4) size(4)
constexpr std::size_t kLoopsWritten = 2;

namespace inst {
constexpr std::size_t kBaseNote = 0;
constexpr std::size_t kLowNote = 2;
constexpr std::size_t kHighNote = 3;
constexpr std::size_t kLowVelocity = 4;
constexpr std::size_t kHighVelocity = 5;
constexpr std::size_t kSustainLoop = 8;
constexpr std::size_t kLoopSize = 6;  // play mode(2) begin marker(2) end marker(2)
constexpr std::size_t kSize = 20;
constexpr std::uint16_t kPlayForward = 1;
constexpr std::uint16_t kPlayForwardBackward = 2;
}  // namespace inst

constexpr std::uint32_t kLoopAlternating = 1;  // the 'smpl' loop type

// Overwrites two bytes that must already exist; Append16 grows the vector first for that reason.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
void Append16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.resize(b.size() + 2);
  Put16(b, b.size() - 2, v);
}
void Append32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Append16(b, static_cast<std::uint16_t>(v >> 16));
  Append16(b, static_cast<std::uint16_t>(v));
}
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The top byte is cast before its shift because a value of 0x80 or more would otherwise reach
  // the sign bit of int.
  return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

std::vector<std::uint8_t> Chunk(const char* id, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> c(id, id + 4);
  Append32(c, static_cast<std::uint32_t>(body.size()));
  c.insert(c.end(), body.begin(), body.end());
  // The pad byte keeps the next chunk at an even offset and is not counted in the size field
  // written above.
  if (body.size() % 2) c.push_back(0);
  return c;
}

// Where the SSND chunk begins; the end of the file when it has none.
std::size_t SoundDataAt(const std::vector<std::uint8_t>& aiff) {
  std::size_t at = kFirstChunk;
  // The bound keeps both the id and the size readable. A chunk at 12 with an 18-byte body leads to
  // 12 + 8 + 18 = 38; an odd size skips its pad byte too. A size that runs past the end stops the
  // walk, and the result is then clamped to the file's length.
  while (at + kChunkHead <= aiff.size() && std::memcmp(&aiff[at], "SSND", 4) != 0) {
    const std::uint32_t size = Get32(aiff, at + 4);
    at += kChunkHead + size + (size & 1);
  }
  return std::min(at, aiff.size());
}

}  // namespace

std::vector<std::uint8_t> WithAiffInstrument(std::vector<std::uint8_t> aiff, const Wave& wave) {
  std::vector<const Loop*> loops;
  // A loop ending at 0xFFFFFFFF is passed over because its end marker, one frame later, would wrap
  // to 0. The pointers refer into wave.loops, which stays unchanged here.
  for (const Loop& l : wave.loops)
    if (l.type != host::loop::kTypeEmpty && l.end != 0xFFFFFFFFu && loops.size() < kLoopsWritten) loops.push_back(&l);
  if (loops.empty() && !wave.sampler) return aiff;
  if (aiff.size() < kFirstChunk) return aiff;

  // Loop k has its begin at marker 2k + 1 and its end at marker 2k + 2, each unnamed.
  std::vector<std::uint8_t> marks;
  Append16(marks, static_cast<std::uint16_t>(2 * loops.size()));
  std::vector<std::uint8_t> instrument(inst::kSize, 0);
  for (std::size_t k = 0; k < loops.size(); ++k) {
    const auto begin = static_cast<std::uint16_t>(2 * k + 1), end = static_cast<std::uint16_t>(2 * k + 2);
    // A loop from frame 100 to 199 gets its markers at 100 and 200.
    for (auto [id, position] : {std::pair{begin, loops[k]->start}, std::pair{end, loops[k]->end + 1}}) {
      Append16(marks, id);
      Append32(marks, position);
      Append16(marks, 0);  // an empty name and its pad byte
    }
    // Loop 0 lands at offset 8 and loop 1 at 8 + 6 = 14, the release loop's place.
    const std::size_t at = inst::kSustainLoop + k * inst::kLoopSize;
    Put16(instrument, at, loops[k]->type == kLoopAlternating ? inst::kPlayForwardBackward : inst::kPlayForward);
    Put16(instrument, at + 2, begin);
    Put16(instrument, at + 4, end);
  }
  // A MIDI key ends at 127, so a larger unity note is capped; without sampler information the base
  // note is 60.
  instrument[inst::kBaseNote] = static_cast<std::uint8_t>(wave.sampler ? std::min<std::uint32_t>(wave.sampler->unityNote, 127) : 60);
  instrument[inst::kLowNote] = 0;
  instrument[inst::kHighNote] = 127;
  instrument[inst::kLowVelocity] = 1;
  instrument[inst::kHighVelocity] = 127;

  // Without loops there is no MARK chunk, and the loop fields in INST keep their zeros, which mean
  // no looping.
  std::vector<std::uint8_t> chunks = loops.empty() ? std::vector<std::uint8_t>{} : Chunk("MARK", marks);
  const std::vector<std::uint8_t> instChunk = Chunk("INST", instrument);
  chunks.insert(chunks.end(), instChunk.begin(), instChunk.end());
  aiff.insert(aiff.begin() + static_cast<std::ptrdiff_t>(SoundDataAt(aiff)), chunks.begin(), chunks.end());
  // Must follow the insertion. The size leaves out the 8 bytes of "FORM" and the size field
  // itself.
  const auto formSize = static_cast<std::uint32_t>(aiff.size() - kChunkHead);
  Put16(aiff, kFormSize, static_cast<std::uint16_t>(formSize >> 16));
  Put16(aiff, kFormSize + 2, static_cast<std::uint16_t>(formSize));
  return aiff;
}

}  // namespace hostapp
