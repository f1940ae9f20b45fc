#include "fz1/load_state.h"

#include "driver/settings.h"
#include "driver/state.h"
#include "fz1/voice_image.h"
#include "midi/exchange.h"

namespace fz1 {

void ReturnToLoadState() {
  driver::LibraryStartup();
  midi::ReleaseExchange();
  midi::CloseMidiPorts();
  driver::State().ForgetTransfers();
  // The other modules' state, as their static initialisers made it.
  driver::shortTimeOut = driver::kDefaultShortTimeOut;
  driver::longTimeOut = driver::kDefaultLongTimeOut;
  for (VoiceImage& image : voiceImages) image.fill(0);
  requestName.clear();
}

}  // namespace fz1
