// What a person does in the driver's sample list dialog, given in advance: the list entry,
// the channel button, the two loop box positions, and the buttons pressed in order.
#pragma once

#include <optional>
#include <vector>

#include "platform/user.h"

namespace jobs {

enum class Button { kOk, kCancel, kHelp };

struct SampleListAnswers {
  std::optional<int> entry;    // list position, 0 for "1" .. 63 for "64"
  std::optional<int> channel;  // 0 Left, 1 Right, 2 Sum
  std::optional<int> sustain;  // loop box positions: 0 "None.", k the entry "k"
  std::optional<int> release;
  // Pressed in this order; a dialog still open after the last one is cancelled.
  std::vector<Button> buttons{Button::kOk};
};

// Sets the choices given (entry, channel, loops; not the buttons) in the sample list
// dialog, as a person would before acting: disabled controls take nothing.
void ApplyPreset(platform::HWND dialog, const SampleListAnswers& preset);

}  // namespace jobs
