// The player of a build without RtAudio: there is no sound, and it says why.
#include "audio/sound_player.h"

namespace audio {

std::unique_ptr<SoundPlayer> SoundPlayer::Open(SoundSystem) {
  throw SoundUnavailable("this fz1 was built without sound (librtaudio-dev was not installed when it was built)");
}

}  // namespace audio
