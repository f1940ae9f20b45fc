#include "emulator/factory_bank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

namespace emulator {

namespace {

struct Loop {
  std::uint32_t start;
  std::uint32_t end;
  std::uint16_t mode;
};

// A voice of `count` samples; wave(n) in -1..1, scaled to 16 bits.
Voice MakeVoice(std::string_view name, std::uint8_t rateCode, std::uint8_t unityNote,
                std::size_t count, const std::function<double(std::size_t)>& wave,
                std::initializer_list<Loop> loops) {
  Voice v = BlankVoice();
  v.samples.resize(count);
  for (std::size_t n = 0; n < count; ++n) {
    double x = std::clamp(wave(n), -1.0, 1.0);
    v.samples[n] = static_cast<std::int16_t>(std::lround(x * 32000.0));
  }
  const auto length = static_cast<std::uint32_t>(count);
  v.Write32(image::kSampleStart, 0);
  v.Write32(image::kSampleEnd, length);
  v.Write32(image::kRangeStart, 0);
  v.Write32(image::kRangeEnd, length);
  // A loop not in use starts and ends at the sample's end, as a send leaves it.
  for (int i = 0; i < kLoopCount; ++i) {
    v.Write32(image::kLoopStart + 4 * i, length);
    v.Write32(image::kLoopEnd + 4 * i, length);
    v.Write16(image::kLoopMode + 2 * i, image::kNoMode);
  }
  int i = 0;
  for (const Loop& loop : loops) {
    v.Write32(image::kLoopStart + 4 * i, loop.start);
    v.Write32(image::kLoopEnd + 4 * i, loop.end);
    v.Write16(image::kLoopMode + 2 * i, loop.mode);
    ++i;
  }
  v.Write8(image::kUnityNote, unityNote);
  v.Write8(image::kRateCode, rateCode);
  v.SetName(name);
  return v;
}

// Rises over `attack` samples, holds, and falls to zero over the last `release` samples.
double Envelope(std::size_t n, std::size_t count, std::size_t attack, std::size_t release) {
  if (n < attack) return static_cast<double>(n) / static_cast<double>(attack);
  if (n + release >= count) return static_cast<double>(count - n) / static_cast<double>(release);
  return 1.0;
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A band-limited sawtooth of the given period in samples.
double Saw(std::size_t n, double period) {
  double sum = 0.0;
  for (int k = 1; k <= 24; ++k) {
    if (k * 2.0 > period) break;  // stay below half the sampling rate
    sum += std::sin(kTwoPi * k * static_cast<double>(n) / period) / k;
  }
  return 0.55 * sum;
}

// A deterministic noise source (a 32-bit linear congruential generator).
class Noise {
 public:
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
  }

 private:
  std::uint32_t state_ = 0x2545F491u;
};

}  // namespace

std::array<Voice, kVoiceCount> FactoryBank() {
  std::array<Voice, kVoiceCount> bank;
  bank.fill(BlankVoice());

  // 440 Hz exactly: 11 periods in 900 samples at 36 kHz.
  bank[0] = MakeVoice("SINE 440", image::k36000Hz, 69, 36000,
                      [](std::size_t n) {
                        return 0.8 * Envelope(n, 36000, 400, 6000) *
                               std::sin(kTwoPi * 11.0 * static_cast<double>(n) / 900.0);
                      },
                      {{18000, 18900, image::kSustainMode}});

  // About C3: a period of 138 samples at 18 kHz; loops of 10 periods.
  bank[1] = MakeVoice("SAW C3", image::k18000Hz, 48, 18000,
                      [](std::size_t n) { return Envelope(n, 18000, 276, 4000) * Saw(n, 138.0); },
                      {{4140, 5520, image::kSustainMode}, {8280, 9660, image::kReleaseMode}});

  Noise noise;
  bank[2] = MakeVoice("NOISE HAT", image::k9000Hz, 60, 2700,
                      [&noise](std::size_t n) {
                        return 0.7 * std::exp(-static_cast<double>(n) / 450.0) * noise.Next();
                      },
                      {});

  // Partials of a bell over C5 (523.25 Hz), each fading at its own pace.
  bank[3] = MakeVoice("BELL C5", image::k36000Hz, 72, 54000,
                      [](std::size_t n) {
                        const double t = static_cast<double>(n) / 36000.0;
                        const double f = 523.25;
                        double x = 0.45 * std::exp(-t * 1.6) * std::sin(kTwoPi * f * t) +
                                   0.25 * std::exp(-t * 2.8) * std::sin(kTwoPi * f * 2.76 * t) +
                                   0.18 * std::exp(-t * 4.5) * std::sin(kTwoPi * f * 5.40 * t) +
                                   0.10 * std::exp(-t * 7.0) * std::sin(kTwoPi * f * 8.93 * t);
                        return x * std::min(1.0, static_cast<double>(n) / 40.0);
                      },
                      {});

  // A sine falling from 150 Hz to 45 Hz.
  bank[4] = MakeVoice("KICK", image::k18000Hz, 36, 9000,
                      [](std::size_t n) {
                        const double t = static_cast<double>(n) / 18000.0;
                        const double phase = kTwoPi * (45.0 * t + (105.0 / 18.0) * (1.0 - std::exp(-18.0 * t)));
                        return 0.95 * std::exp(-t * 6.0) * std::sin(phase);
                      },
                      {});

  // About A2: a period of 82 samples at 9 kHz, softened to a few odd harmonics.
  bank[5] = MakeVoice("SQUARE A2", image::k9000Hz, 45, 9000,
                      [](std::size_t n) {
                        double sum = 0.0;
                        for (int k = 1; k <= 19; k += 2) {
                          sum += std::sin(kTwoPi * k * static_cast<double>(n) / 82.0) / k;
                        }
                        return 0.7 * Envelope(n, 9000, 164, 2000) * sum;
                      },
                      {{820, 1640, image::kSustainMode}, {4100, 4920, image::kReleaseMode}});
  return bank;
}

}  // namespace emulator
