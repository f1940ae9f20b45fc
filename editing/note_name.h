// MIDI notes as musicians write them: "C4", "A#3", "Bb2". The octave numbering is the common
// one, in which MIDI note 60 (middle C) is C4; so note 0 is C-1 and note 127 is G9. A note
// field takes a name or a number, and shows the name.
#pragma once

#include <optional>
#include <string>

namespace editing {

// "C4" for 60, sharps for the black keys ("A#3" for 58); empty outside 0..127.
std::string NoteName(int note);

// The MIDI note of `text`: a number 0..127, or a letter A to G (either case), any number of
// sharps ('#') or flats ('b'), and an octave -1 to 9; spaces around it are let be. None for
// anything else, or a note outside 0..127 ("G#9", "Cb-1").
std::optional<int> ParseNote(const std::string& text);

}  // namespace editing
