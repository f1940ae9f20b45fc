// What the transfer benchmarks share: the wave they send and the voice dialog's answer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostapp/host.h"
#include "tests/support/transfer_rig.h"

namespace bench {

inline constexpr int kVoice = 40;  // listed as "41"
inline constexpr std::uint8_t kSendSlot = 0;
inline constexpr std::uint8_t kReceiveSlot = 1;

// A mono 16-bit wave of scrambled samples, so that every block differs.
inline hostapp::Wave BenchWave(std::size_t frames) {
  hostapp::Wave w;
  w.data.resize(2 * frames);
  for (std::size_t n = 0; n < frames; ++n) {
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>((n * 2654435761u) >> 17));
    w.data[2 * n] = static_cast<std::uint8_t>(v);
    w.data[2 * n + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  w.name = "BENCH";
  return w;
}

// The voice dialog of the next transfer picks kVoice.
inline void Choose(proof::DriverRig& rig) {
  rig.ResetFrontend();
  jobs::SampleListAnswers answers;
  answers.entry = kVoice;
  rig.frontend().Answer(answers);
}

}  // namespace bench
