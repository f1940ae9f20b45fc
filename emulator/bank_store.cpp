#include "emulator/bank_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace emulator::bank {

namespace {

constexpr char kMagic[4] = {'F', 'Z', '1', 'V'};

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
  return Get16(b, at) | (static_cast<std::uint32_t>(Get16(b, at + 2)) << 16);
}

bool Failed(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string VoiceFileName(int voice) {
  char name[32];
  std::snprintf(name, sizeof name, "voice-%02d.fz1v", voice + 1);
  return name;
}

std::vector<std::uint8_t> EncodeVoiceFile(int voice, const Voice& v) {
  std::vector<std::uint8_t> b(kSamplesAt + 2 * v.samples.size(), 0);
  std::memcpy(b.data() + kMagicAt, kMagic, sizeof kMagic);
  Put16(b, kVersionAt, kFormatVersion);
  Put16(b, kVoiceNumberAt, static_cast<std::uint16_t>(voice + 1));
  Put32(b, kSampleCountAt, static_cast<std::uint32_t>(v.samples.size()));
  Put32(b, kReservedAt, 0);
  for (std::size_t m = 0; m < kParameterMessages; ++m) {
    std::memcpy(b.data() + kPayloadsAt + m * kPayloadBytes, v.payloads[m].data(), kPayloadBytes);
  }
  for (std::size_t i = 0; i < v.samples.size(); ++i) {
    Put16(b, kSamplesAt + 2 * i, static_cast<std::uint16_t>(v.samples[i]));
  }
  return b;
}

std::optional<Voice> DecodeVoiceFile(std::span<const std::uint8_t> bytes, int voice,
                                     std::string* error) {
  if (bytes.size() < kSamplesAt) {
    Failed(error, "too short for a voice file (" + std::to_string(bytes.size()) + " bytes)");
    return std::nullopt;
  }
  if (std::memcmp(bytes.data() + kMagicAt, kMagic, sizeof kMagic) != 0) {
    Failed(error, "not a voice file (no FZ1V mark)");
    return std::nullopt;
  }
  if (Get16(bytes, kVersionAt) != kFormatVersion) {
    Failed(error, "voice file format " + std::to_string(Get16(bytes, kVersionAt)) +
                      ", this emulator reads format " + std::to_string(kFormatVersion));
    return std::nullopt;
  }
  if (Get16(bytes, kVoiceNumberAt) != voice + 1) {
    Failed(error, "holds voice " + std::to_string(Get16(bytes, kVoiceNumberAt)) +
                      ", not voice " + std::to_string(voice + 1));
    return std::nullopt;
  }
  std::uint32_t count = Get32(bytes, kSampleCountAt);
  if (count > kMaxSampleCount || bytes.size() != kSamplesAt + 2 * std::size_t{count}) {
    Failed(error, "its length (" + std::to_string(bytes.size()) + " bytes) does not match its " +
                      std::to_string(count) + " samples");
    return std::nullopt;
  }
  Voice v;
  for (std::size_t m = 0; m < kParameterMessages; ++m) {
    std::memcpy(v.payloads[m].data(), bytes.data() + kPayloadsAt + m * kPayloadBytes,
                kPayloadBytes);
  }
  v.samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    v.samples[i] = static_cast<std::int16_t>(Get16(bytes, kSamplesAt + 2 * i));
  }
  return v;
}

bool WriteVoice(const std::filesystem::path& dir, int voice, const Voice& v, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Failed(error, "cannot create bank directory " + dir.string() + ": " + ec.message());
  const std::filesystem::path target = dir / VoiceFileName(voice);
  const std::filesystem::path temporary = target.string() + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return Failed(error, "cannot create " + temporary.string() + ": " + std::strerror(errno));
  }
  bool ok = WriteAll(fd, EncodeVoiceFile(voice, v)) && ::fsync(fd) == 0;
  int savedErrno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return Failed(error, "cannot write " + temporary.string() + ": " + std::strerror(savedErrno));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    savedErrno = errno;
    ::unlink(temporary.c_str());
    return Failed(error, "cannot rename " + temporary.string() + " to " + target.string() + ": " +
                             std::strerror(savedErrno));
  }
  return true;
}

LoadedBank LoadBank(const std::filesystem::path& dir) {
  LoadedBank bank;
  for (int voice = 0; voice < kVoiceCount; ++voice) {
    const std::filesystem::path file = dir / VoiceFileName(voice);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) continue;
    bank.anyFile = true;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      bank.problems.push_back("cannot read " + file.string());
      continue;
    }
    std::string why;
    auto v = DecodeVoiceFile(bytes, voice, &why);
    if (!v) {
      bank.problems.push_back("cannot load " + file.string() + ": " + why);
      continue;
    }
    bank.voices[static_cast<std::size_t>(voice)] = std::move(*v);
  }
  return bank;
}

}  // namespace emulator::bank
