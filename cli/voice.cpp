// fz1 voice: every parameter of an FZ-1 voice, shown (in words, or as --json) and set in a
// voice file, a full dump or a disk image (jobs/voice_edit.h, jobs/voice_fields.h).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "cli/instrument_commands.h"
#include "cli/json_writer.h"
#include "command_line/decimal_option.h"
#include "jobs/voice_fields.h"
#include "jobs/bank_table.h"
#include "jobs/voice_edit.h"

namespace cli {

namespace {

// Handed to jobs::SetVoiceFields as its way of speaking: lines flagged as failures go to standard
// error, the rest to standard output among the results.
void Tell(const std::string& line, bool failure) { (failure ? std::cerr : std::cout) << line << "\n"; }

// The range is inclusive at both ends: a two-byte field at 4 gives "bytes 4-5", a one-byte field
// there "byte 4".
std::string Bytes(const jobs::VoiceField& f) {
  return f.bytes == 1 ? "byte " + std::to_string(f.at)
                      : "bytes " + std::to_string(f.at) + "-" + std::to_string(f.at + f.bytes - 1);
}

}  // namespace

// show and set bind their FILE and --voice options to the same members. That works because
// require_subcommand(1) lets exactly one of them through in a run.
VoiceCommand::VoiceCommand(CLI::App& app) {
  voice_ = app.add_subcommand("voice", "every parameter of an FZ-1 voice in a voice file, full dump or disk image: "
                                       "shown, and set");
  voice_->require_subcommand(1);
  show_ = voice_->add_subcommand("show", "print every field of a voice's 192-byte parameter block with its meaning "
                                         "and the value the instrument shows");
  set_ = voice_->add_subcommand("set", "change fields of a voice in a voice file (.fzv), full dump (.fzf) or disk image, "
                                       "in place");
  for (CLI::App* c : {show_, set_}) {
    c->add_option("FILE", file_, "a voice file (.fzv), a full dump (.fzf) or a disk image")->required();
    c->add_option("--voice", number_,
                  "the voice, 1.. as fz1 disk list counts a file's voices (an image's voice files and its dump's "
                  "voices in directory order); needed when the file holds more than one")
        ->transform(command_line::DecimalWhole());
  }
  show_->add_flag("--json", json_, "print the fields as JSON: name, value, meaning, shown, bytes, limits");
  const std::vector<jobs::VoiceField>& fields = jobs::VoiceFields();
  // Sized once, before the loop: each option keeps a reference to its own element, so a later
  // resize could leave the options writing into freed strings.
  values_.resize(fields.size());
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const jobs::VoiceField& f = fields[k];
    // A wave address is shown but cannot be set, so it gets no option. fieldOptions_ is therefore
    // shorter than the field list, and Set() must skip the same kind to stay in step.
    if (f.kind == jobs::VoiceField::Kind::kWaveAddress) continue;
    fieldOptions_.push_back(set_->add_option("--" + f.name, values_[k], f.meaning + "; " + jobs::LimitsOf(f))
                                ->type_name("VALUE"));
  }
  show_->footer("Values are what the instrument shows: envelope steps 1 to 8, loops 1 to 8, keys by name (MIDI 60 is "
                "C4), the rate in Hz, range and loop points in frames from the voice's first sample; other fields the "
                "number their bytes hold, what it stands for beside it where that is known. fz1 voice set takes the "
                "same values, under the same names.");
  set_->footer("Each value is checked against the field's limits (the instrument's, where they are known; the whole range of the "
               "field's bytes where nothing narrower is known), and the voice against the rule every reader of the "
               "FZ-1's files keeps: a change that would make it drop a loop or refuse it is refused, and the file is "
               "left as it was. Only the bytes of the fields named change; the file is written beside itself and "
               "renamed over, one program at a time. A WAV keeps no such fields. Exit status: 0 done, 2 bad usage, a "
               "value beyond its limits or a file that cannot be read or changed.");
}

CLI::App* VoiceCommand::Parser() const { return voice_; }

// With exactly one subcommand required, "not show" can only mean set.
int VoiceCommand::Run() { return show_->parsed() ? Show() : Set(); }

int VoiceCommand::Show() {
  const jobs::VoiceBlock v = jobs::VoiceBlockOf(file_, number_);
  const std::vector<jobs::VoiceField>& fields = jobs::VoiceFields();
  // The JSON form lists the wave address as well, marked "settable": false, so a reader can tell
  // which names fz1 voice set accepts.
  if (json_) {
    JsonWriter json;
    json.Object().Field("path", file_).Field("voice", v.number).Field("from", v.from).Field("name", v.name);
    json.Key("fields").Array();
    for (const jobs::VoiceField& f : fields) {
      json.Object()
          .Field("name", f.name)
          .Field("value", jobs::ValueOf(f, v.block))
          .Field("shown", jobs::DisplayOf(f, v.block))
          .Field("meaning", f.meaning)
          .Field("at", f.at)
          .Field("bytes", f.bytes)
          .Field("limits", jobs::LimitsOf(f))
          .Field("settable", f.kind != jobs::VoiceField::Kind::kWaveAddress)
          .End();
    }
    // The first End closes the fields array, the second the outer object.
    json.End().End();
    std::cout << json.Text();
    return kExitDone;
  }
  std::cout << file_ << ", " << v.from << " \"" << jobs::EscapedCell(v.name) << "\":\n";
  for (const jobs::VoiceField& f : fields) {
    const std::string shown = jobs::DisplayOf(f, v.block);
    // The widths 20 and 9 are minimums, so a long name or value pushes the columns along; what
    // exceeds the buffer's 95 characters is cut by snprintf. The temporary strings behind c_str()
    // live until the call ends.
    char head[96];
    std::snprintf(head, sizeof head, "  %-20s %-9s ", f.name.c_str(),
                  f.kind == jobs::VoiceField::Kind::kName ? ("\"" + jobs::EscapedCell(jobs::ValueOf(f, v.block)) + "\"").c_str()
                                                          : jobs::ValueOf(f, v.block).c_str());
    std::cout << head << (shown.empty() ? "" : shown + "; ") << f.meaning << " (" << Bytes(f) << ")\n";
  }
  return kExitDone;
}

int VoiceCommand::Set() {
  std::vector<std::pair<std::string, std::string>> values;
  const std::vector<jobs::VoiceField>& fields = jobs::VoiceFields();
  // Counts along fieldOptions_, not fields. If fields[3] were a wave address, fields[4] would
  // belong to fieldOptions_[3], while its text would still be in values_[4].
  std::size_t option = 0;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k].kind == jobs::VoiceField::Kind::kWaveAddress) continue;
    // The option's count, not its text, tells whether the field was named, so a value given as
    // empty text is still passed on.
    if (fieldOptions_[option++]->count() > 0) values.push_back({fields[k].name, values_[k]});
  }
  // Refused before SetVoiceFields is called, so a command that names no field does not touch the
  // file.
  if (values.empty()) return UsageError("voice set " + file_ + ": give a field to set, --FIELD VALUE (fz1 voice set --help lists them)");
  const std::vector<jobs::FieldChange> changes = jobs::SetVoiceFields(file_, number_, values, Tell);
  for (const jobs::FieldChange& c : changes)
    std::cout << "set " << c.field << " " << jobs::EscapedCell(c.before) << " -> " << jobs::EscapedCell(c.after) << "\n";
  // Without --voice the report says voice 1, the number being needed only when a file holds more
  // than one.
  std::cout << file_ << ": voice " << (number_ ? std::to_string(*number_) : "1") << " written\n";
  return kExitDone;
}

}  // namespace cli
