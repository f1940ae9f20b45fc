/*
 * Turns an instrument's key splits, banks and voices into words for people and JSON for scripts.
 * PrintBanks writes a line for a bank and takes the words of each split from SplitWords; BanksJson
 * and VoiceJson put their facts through a JsonWriter that the caller owns. BanksJson starts with a
 * key, so the caller must have an object open; VoiceJson adds one whole object and fits where a
 * value is due. Banks, channels and voices count from 0 inside and are shown from 1.
 */
#include "cli/instrument_lines.h"

#include "editing/note_name.h"
#include "host/records.h"
#include "jobs/bank_table.h"

namespace cli {

namespace {

std::string Key(int key) { return editing::NoteName(key) + " (" + std::to_string(key) + ")"; }

// "C2-B2" for the keys 36 and 47; one name when both are the same key.
std::string KeyRangeName(int lowest, int highest) {
  return lowest == highest ? editing::NoteName(lowest) : editing::NoteName(lowest) + "-" + editing::NoteName(highest);
}

}  // namespace

// One key is shown once: 36 to 36 gives "keys C2 (36)", 36 to 47 gives "keys C2-B2 (36-47)".
std::string SplitWords(const disk::KeySplit& s, const std::vector<std::string>& voiceNames) {
  std::string text = "keys " + KeyRangeName(s.lowestKey, s.highestKey) + " (" + std::to_string(s.lowestKey) +
                     (s.lowestKey == s.highestKey ? "" : "-" + std::to_string(s.highestKey)) + "), velocities " +
                     std::to_string(s.lowestVelocity) + "-" + std::to_string(s.highestVelocity) + ", root " +
                     Key(s.rootKey) + ", channel " + std::to_string(s.channel + 1) + ", outputs " +
                     disk::OutputsName(s.outputs) + ", level " + std::to_string(s.level) + ": voice " +
                     std::to_string(s.voice + 1);
  // A split may point past the names given; it then keeps its voice number and shows no name.
  if (s.voice < voiceNames.size()) text += " \"" + jobs::EscapedCell(voiceNames[s.voice]) + "\"";
  return text;
}

void PrintBanks(std::ostream& out, const std::vector<disk::Bank>& banks, const std::vector<std::string>& voiceNames,
                const std::vector<std::string>& problems, const std::string& indent) {
  for (std::size_t b = 0; b < banks.size(); ++b) {
    const disk::Bank& bank = banks[b];
    out << indent << "bank " << b + 1 << " \"" << jobs::EscapedCell(bank.name) << "\": "
        << (bank.splits.empty() ? "not defined" : std::to_string(bank.splits.size()) +
                                                      (bank.splits.size() == 1 ? " key split" : " key splits"))
        << "\n";
    // Split numbers below 10 get a space in front, so that 9 and 10 line up.
    for (std::size_t k = 0; k < bank.splits.size(); ++k)
      out << indent << "  " << (k + 1 < 10 ? " " : "") << k + 1 << "  " << SplitWords(bank.splits[k], voiceNames) << "\n";
  }
  for (const std::string& p : problems) out << indent << "warning: " << p << "\n";
}

void BanksJson(JsonWriter& json, const std::vector<disk::Bank>& banks) {
  json.Key("banks").Array();
  for (std::size_t b = 0; b < banks.size(); ++b) {
    json.Object().Field("number", b + 1).Field("name", banks[b].name).Key("splits").Array();
    for (const disk::KeySplit& s : banks[b].splits) {
      json.Object()
          .Field("lowestKey", s.lowestKey)
          .Field("lowestKeyName", editing::NoteName(s.lowestKey))
          .Field("highestKey", s.highestKey)
          .Field("highestKeyName", editing::NoteName(s.highestKey))
          .Field("lowestVelocity", s.lowestVelocity)
          .Field("highestVelocity", s.highestVelocity)
          .Field("rootKey", s.rootKey)
          .Field("rootKeyName", editing::NoteName(s.rootKey))
          .Field("midiChannel", s.channel + 1)
          .Field("outputs", disk::OutputsName(s.outputs))
          .Field("outputMask", s.outputs)
          .Field("level", s.level)
          .Field("voice", s.voice + 1)
          .End();
    }
    // Ends the splits array, then the bank's object; the banks array stays open for the next bank.
    json.End().End();
  }
  json.End();
}

void VoiceJson(JsonWriter& json, int number, const jobs::FoundVoice& v) {
  json.Object().Field("number", number).Field("name", v.name).Field("from", v.from);
  // A voice that cannot be read gets its reason and no wave facts; its object must be ended here
  // too.
  if (!v.Readable()) {
    json.Field("problem", v.checked.refusal).End();
    return;
  }
  const hostapp::Wave w = v.Facts();
  json.Field("rate", w.samplesPerSec).Field("frames", v.checked.length);
  // Without sampler data the note is 60, C4.
  json.Field("unityNote", w.sampler ? w.sampler->unityNote : 60u);
  json.Key("loops").Array();
  // The number is the loop's place, not a running count: with the second of three empty, the
  // output has loops 1 and 3.
  for (std::size_t i = 0; i < w.loops.size(); ++i)
    if (w.loops[i].type != host::loop::kTypeEmpty)
      json.Object().Field("loop", i + 1).Field("start", w.loops[i].start).Field("end", w.loops[i].end).End();
  json.End();
  // A wave without marks shows the defaults of LoopMarks, so both keys are present for any
  // readable voice.
  const hostapp::LoopMarks m = w.marks.value_or(hostapp::LoopMarks{});
  json.Field("sustain", m.sustain).Field("release", m.release);
  json.Key("warnings").Array();
  for (const std::string& warning : v.checked.warnings) json.String(warning);
  json.End().End();
}

}  // namespace cli
