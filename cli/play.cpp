// play: a WAV or AIFF file through the sound system, as the desktop's Play does, until its
// end or Ctrl-C (a loop play goes on until Ctrl-C).
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <thread>

#include "audio/playback.h"
#include "audio/sound_player.h"
#include "cli/commands.h"
#include "jobs/wave_file.h"
#include "wave/resample.h"

namespace cli {

namespace {

// Written by the signal handler and polled by the wait loop in RunPlay; volatile sig_atomic_t is a
// type that a handler may set.
volatile sig_atomic_t stopAsked = 0;
void OnStop(int) { stopAsked = 1; }

}  // namespace

// The file is loaded and the sound prepared before the sound system is opened, so a file refused
// there ends with kExitUsage and no device touched.
int RunPlay(const PlayOptions& o) {
  hostapp::Wave wave;
  try {
    wave = jobs::LoadWaveFile(o.file);
  } catch (const std::exception& e) {
    return UsageError(e.what());
  }
  audio::PlayChoice choice;
  choice.loop = o.loop;
  choice.asFz1 = o.asFz1;
  choice.resample = o.resample;
  // Without a channel given, the choice keeps its own default.
  if (o.channel) choice.channel = *o.channel == Channel::kLeft    ? audio::SendChannel::kLeft
                                  : *o.channel == Channel::kRight ? audio::SendChannel::kRight
                                                                  : audio::SendChannel::kSum;
  audio::Playback playback;
  try {
    playback = audio::MakePlayback(wave, choice);
  } catch (const std::exception& e) {
    return UsageError("cannot play " + o.file + ": " + e.what());
  }

  std::unique_ptr<audio::SoundPlayer> player;
  // Length and rate are taken here because playback is moved into Play below and must not be read
  // after that. 18000 frames at 36000 Hz give 0.500 s.
  const double seconds = static_cast<double>(playback.Frames()) / playback.rate;
  const std::uint32_t rate = playback.rate;
  try {
    player = audio::SoundPlayer::Open(o.audio);
    // Installed once the player is open and before it sounds, so from the first frame on Ctrl-C or
    // SIGTERM leads to Stop below.
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    player->Play(std::move(playback));
  } catch (const audio::SoundUnavailable& e) {
    // SoundUnavailable counts as a usage error (2), while other failures to open or start give
    // kExitFailed (1).
    return UsageError("cannot play " + o.file + ": " + e.what());
  } catch (const std::exception& e) {
    std::cerr << "fz1: cannot play " << o.file << ": " << e.what() << "\n";
    return kExitFailed;
  }
  std::cout << "playing " << o.file << ": " << std::fixed << std::setprecision(3) << seconds << " s at " << rate
            << " Hz" << (o.loop ? ", the loop over and over" : "") << " through " << player->SystemName();
  if (player->StreamRate() != rate) std::cout << " (converted to its " << player->StreamRate() << " Hz)";
  std::cout << "; Ctrl-C stops" << std::endl;
  while (player->Playing() && !stopAsked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  player->Stop();
  if (stopAsked) std::cout << "stopped" << std::endl;
  // Ctrl-C is an ordinary way to end a play, so a stopped one also returns kExitDone.
  return kExitDone;
}

}  // namespace cli
