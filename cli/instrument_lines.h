// An instrument's banks and voices as fz1 disk list and fz1 info show them: in words (key
// names as well as numbers, MIDI 60 is C4) and as JSON for scripts.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "fz1_files/bank.h"
#include "jobs/disk_voices.h"

namespace cli {

// "keys C2-B2 (36-47), velocities 1-127, root C3 (48), channel 1, outputs all, level 127:
// voice 2 \"PIANO\""; the voice's name when `voiceNames` has it.
std::string SplitWords(const disk::KeySplit& split, const std::vector<std::string>& voiceNames);

// Each bank a line ("bank 1 \"PIANO\": 3 key splits"), each split a line under it, each line
// begun with `indent`; then what is wrong with them (`problems`), as warnings.
void PrintBanks(std::ostream& out, const std::vector<disk::Bank>& banks, const std::vector<std::string>& voiceNames,
                const std::vector<std::string>& problems, const std::string& indent);

// "banks": [{"number", "name", "splits": [{"lowestKey", "lowestKeyName", ...}]}]
void BanksJson(JsonWriter& json, const std::vector<disk::Bank>& banks);
// A voice's object: number, name, where it lies, rate, frames, loops, sustain, release; its
// warnings, or why it cannot be read.
void VoiceJson(JsonWriter& json, int number, const jobs::FoundVoice& voice);

}  // namespace cli
