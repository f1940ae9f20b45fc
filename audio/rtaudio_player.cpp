// The player over RtAudio, which reaches JACK, PulseAudio and ALSA: one stream of 32-bit
// floats, two channels where the device has them, filled from a PlayHead on RtAudio's thread.
#include <RtAudio.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "audio/sound_player.h"
#include "platform/helper_thread.h"

namespace audio {

namespace {

struct System {
  SoundSystem which;
  RtAudio::Api api;
  const char* name;
};
constexpr System kSystems[] = {
    {SoundSystem::kJack, RtAudio::UNIX_JACK, "JACK"},
    {SoundSystem::kPulse, RtAudio::LINUX_PULSE, "PulseAudio"},
    {SoundSystem::kAlsa, RtAudio::LINUX_ALSA, "ALSA"},
};

// The frames of one buffer where the system lets the program choose (JACK does not).
constexpr unsigned kBufferFrames = 512;
// The rate a system that refuses the play's own rate is asked for instead.
constexpr unsigned kFallbackRate = 48000;

class RtAudioPlayer final : public SoundPlayer {
 public:
  RtAudioPlayer(const System& system, std::unique_ptr<RtAudio> dac, unsigned device, unsigned channels,
                unsigned ownRate)
      : system_(system), dac_(std::move(dac)), device_(device), channels_(channels), ownRate_(ownRate) {}
  ~RtAudioPlayer() override { Stop(); }

  std::string SystemName() const override { return system_.name; }

  void Play(Playback playback) override {
    const platform::NewThreadsLeaveSignalsAlone blocked;  // the stream's threads start here
    Stop();
    // A system with a rate of its own (a JACK server's) takes the play at that rate.
    if (ownRate_ != 0) playback = AtRate(std::move(playback), ownRate_);
    std::string refusal;
    if (!OpenAt(playback.rate, refusal)) {
      if (ownRate_ != 0 || !OpenAt(kFallbackRate, refusal))
        throw SoundUnavailable(std::string(system_.name) + " refused the stream: " + refusal);
      playback = AtRate(std::move(playback), kFallbackRate);
    }
    playback_ = std::make_unique<Playback>(std::move(playback));
    head_ = std::make_unique<PlayHead>(*playback_);
    playing_ = true;
    try {
      dac_->startStream();
    } catch (const RtAudioError& e) {
      playing_ = false;
      Close();
      throw SoundUnavailable(std::string(system_.name) + " did not start the stream: " + e.getMessage());
    }
  }

  void Stop() override {
    playing_ = false;
    Close();
  }

  bool Playing() const override { return playing_; }

  std::optional<std::size_t> WaveFrame() const override {
    if (!playing_ || !head_) return std::nullopt;
    return head_->WaveFrame();
  }

  std::uint32_t StreamRate() const override { return streamRate_; }

 private:
  static int Callback(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* self) {
    auto* player = static_cast<RtAudioPlayer*>(self);
    // The buffer after the one that sent the last frame ends the stream, so that last
    // buffer is played whole.
    const bool done = player->head_->Done();
    player->head_->Fill(static_cast<float*>(out), frames, static_cast<int>(player->channels_));
    if (done) {
      player->playing_ = false;
      return 1;
    }
    return 0;
  }

  bool OpenAt(unsigned rate, std::string& refusal) {
    RtAudio::StreamParameters out;
    out.deviceId = device_;
    out.nChannels = channels_;
    RtAudio::StreamOptions options;
    options.streamName = "fz1";
    unsigned frames = kBufferFrames;
    try {
      dac_->openStream(&out, nullptr, RTAUDIO_FLOAT32, rate, &frames, &Callback, this, &options);
    } catch (const RtAudioError& e) {
      refusal = e.getMessage();
      return false;
    }
    streamRate_ = rate;
    return true;
  }

  void Close() {
    const platform::NewThreadsLeaveSignalsAlone kept;  // (a JACK client's close may change the mask)
    try {
      if (dac_->isStreamRunning()) dac_->abortStream();
      if (dac_->isStreamOpen()) dac_->closeStream();
    } catch (const RtAudioError&) {
      // A stream that cannot be stopped cleanly is gone all the same.
    }
  }

  System system_;
  std::unique_ptr<RtAudio> dac_;
  unsigned device_;
  unsigned channels_;
  unsigned ownRate_;  // the system's own rate, 0 when it takes any
  std::uint32_t streamRate_ = 0;
  std::unique_ptr<Playback> playback_;
  std::unique_ptr<PlayHead> head_;
  std::atomic<bool> playing_ = false;
};

// ALSA's library prints each failure of its configuration (no card, no default device) on
// standard error; the reason a player gives is enough.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The system's default output device, made ready to play; throws SoundUnavailable with the
// reason it is not reachable.
std::unique_ptr<SoundPlayer> Reach(const System& system) {
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  if (std::find(compiled.begin(), compiled.end(), system.api) == compiled.end())
    throw SoundUnavailable(std::string("this RtAudio library has no ") + system.name);
  if (system.api == RtAudio::LINUX_ALSA) snd_lib_error_set_handler(&QuietAlsa);
  const platform::NewThreadsLeaveSignalsAlone blocked;  // (a JACK client's threads start as it is asked)
  try {
    auto dac = std::make_unique<RtAudio>(system.api);
    dac->showWarnings(false);
    if (dac->getDeviceCount() == 0)
      throw SoundUnavailable(system.api == RtAudio::UNIX_JACK ? "no JACK server is running (or it has no ports to play to)"
                                                              : std::string("no ") + system.name + " device");
    const unsigned device = dac->getDefaultOutputDevice();
    const RtAudio::DeviceInfo info = dac->getDeviceInfo(device);
    if (!info.probed || info.outputChannels == 0)
      throw SoundUnavailable(std::string("the ") + system.name + " device has no output");
    const unsigned channels = std::min(info.outputChannels, 2u);
    // A JACK server runs at one rate; the others convert what they are given.
    const unsigned ownRate = system.api == RtAudio::UNIX_JACK && !info.sampleRates.empty() ? info.sampleRates[0] : 0;
    auto player = std::make_unique<RtAudioPlayer>(system, std::move(dac), device, channels, ownRate);
    // PulseAudio says it has a device whether a server runs or not: a short silent play
    // shows whether the stream opens.
    if (system.api == RtAudio::LINUX_PULSE) {
      Playback silence;
      silence.samples.assign(64, 0.0f);
      player->Play(std::move(silence));
      player->Stop();
    }
    return player;
  } catch (const RtAudioError& e) {
    throw SoundUnavailable(e.getMessage());
  }
}

}  // namespace

std::unique_ptr<SoundPlayer> SoundPlayer::Open(SoundSystem which) {
  std::string reasons;
  for (const System& system : kSystems) {
    if (which != SoundSystem::kFirstReachable && which != system.which) continue;
    try {
      return Reach(system);
    } catch (const SoundUnavailable& e) {
      if (which != SoundSystem::kFirstReachable) throw SoundUnavailable(std::string(system.name) + ": " + e.what());
      reasons += std::string(reasons.empty() ? "" : "; ") + system.name + ": " + e.what();
    }
  }
  throw SoundUnavailable("no sound system is reachable (" + reasons + ")");
}

}  // namespace audio
