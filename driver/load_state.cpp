// Back to the load state, for a program that plays many hosts in turn in one process.
#include "driver/settings.h"
#include "driver/state.h"
#include "fz1/voice_image.h"
#include "midi/exchange.h"

namespace driver {

void ReturnToLoadState() {
  LibraryStartup();
  midi::ReleaseExchange();
  midi::CloseMidiPorts();
  State().ForgetTransfers();
  // The other modules' state, as their static initialisers made it.
  shortTimeOut = kDefaultShortTimeOut;
  longTimeOut = kDefaultLongTimeOut;
  for (fz1::VoiceImage& image : fz1::voiceImages) image.fill(0);
  fz1::requestName.clear();
}

}  // namespace driver
