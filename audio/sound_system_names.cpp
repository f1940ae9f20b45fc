/*
 * Matches exact, lower-case names to sound systems; any other word, even empty, gives nullopt.
 */
#include "audio/sound_player.h"

namespace audio {

std::optional<SoundSystem> SoundSystemNamed(std::string_view name) {
  if (name == "jack") return SoundSystem::kJack;
  if (name == "pulse") return SoundSystem::kPulse;
  if (name == "alsa") return SoundSystem::kAlsa;
  return std::nullopt;
}

}  // namespace audio
