// WAV files laid out byte by byte for the jobs' tests, apart from the host's own reader and
// writer: a 'fmt ' chunk of 16-bit PCM, the samples, and when asked a 'smpl' chunk with the
// unity note and the loops and an INFO list with the title (INAM) and the comment (ICMT).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jobs_test {

struct WavContents {
  std::uint32_t rate = 36000;
  int channels = 1;
  std::vector<std::int16_t> samples;                      // interleaved
  std::vector<std::pair<std::uint32_t, std::uint32_t>> loops;  // forward loops: start, last frame
  std::uint32_t unityNote = 60;
  bool sampler = false;  // a 'smpl' chunk (the unity note) also without loops
  std::optional<std::string> title;
  std::optional<std::string> comment;
};

inline void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void PutChunk(std::vector<std::uint8_t>& out, const char* id, const std::vector<std::uint8_t>& body) {
  out.insert(out.end(), id, id + 4);
  PutLe(out, static_cast<std::uint32_t>(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);  // chunks are padded to an even length
}

inline std::vector<std::uint8_t> WavBytes(const WavContents& s) {
  std::vector<std::uint8_t> fmt;
  PutLe(fmt, 1, 2);  // PCM
  PutLe(fmt, static_cast<std::uint32_t>(s.channels), 2);
  PutLe(fmt, s.rate, 4);
  PutLe(fmt, s.rate * 2u * static_cast<std::uint32_t>(s.channels), 4);  // bytes a second
  PutLe(fmt, 2u * static_cast<std::uint32_t>(s.channels), 2);           // bytes a frame
  PutLe(fmt, 16, 2);
  std::vector<std::uint8_t> data;
  for (std::int16_t v : s.samples) PutLe(data, static_cast<std::uint16_t>(v), 2);
  std::vector<std::uint8_t> body = {'W', 'A', 'V', 'E'};
  PutChunk(body, "fmt ", fmt);
  PutChunk(body, "data", data);
  if (!s.loops.empty() || s.sampler) {
    std::vector<std::uint8_t> smpl;
    PutLe(smpl, 0, 4);                             // manufacturer
    PutLe(smpl, 0, 4);                             // product
    PutLe(smpl, 1000000000u / s.rate, 4);          // sample period, ns
    PutLe(smpl, s.unityNote, 4);
    PutLe(smpl, 0, 4);                             // pitch fraction
    PutLe(smpl, 0, 4);                             // SMPTE format
    PutLe(smpl, 0, 4);                             // SMPTE offset
    PutLe(smpl, static_cast<std::uint32_t>(s.loops.size()), 4);
    PutLe(smpl, 0, 4);                             // sampler data
    for (std::size_t i = 0; i < s.loops.size(); ++i) {
      PutLe(smpl, static_cast<std::uint32_t>(i), 4);  // identifier
      PutLe(smpl, 0, 4);                              // forward
      PutLe(smpl, s.loops[i].first, 4);
      PutLe(smpl, s.loops[i].second, 4);
      PutLe(smpl, 0, 4);  // fraction
      PutLe(smpl, 0, 4);  // play count: for ever
    }
    PutChunk(body, "smpl", smpl);
  }
  if (s.title || s.comment) {
    std::vector<std::uint8_t> info = {'I', 'N', 'F', 'O'};
    for (auto [id, text] : {std::pair{"INAM", s.title}, std::pair{"ICMT", s.comment}}) {
      if (!text) continue;
      std::vector<std::uint8_t> z(text->begin(), text->end());
      z.push_back(0);
      PutChunk(info, id, z);
    }
    PutChunk(body, "LIST", info);
  }
  std::vector<std::uint8_t> file;
  PutChunk(file, "RIFF", body);
  return file;
}

inline void WriteWav(const std::filesystem::path& path, const WavContents& s) {
  const std::vector<std::uint8_t> bytes = WavBytes(s);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace jobs_test
