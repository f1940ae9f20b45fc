// fz1 dump: instruments (banks of key splits over voices) built into full dumps and disk
// images from folders of WAVs, backup folders and SFZ files, and exported back out as WAVs
// and an SFZ file. The jobs do the work (jobs/instrument_build.h, jobs/instrument_export.h);
// this file puts it into words.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/commands.h"
#include "cli/instrument_commands.h"
#include "cli/paths_help.h"
#include "jobs/bank_table.h"
#include "jobs/instrument_export.h"

namespace cli {

namespace {

// Both jobs get this as their reporter. A line flagged as a failure goes to stderr, so it still
// reaches the user when stdout is redirected.
void Tell(const std::string& line, bool failure) { (failure ? std::cerr : std::cout) << line << "\n"; }

// Adds a plain "s" at the very end for any count but 1: 0 gives "0 voices", 1 gives "1 voice". The
// count is unsigned, which is why the callers cast the jobs' counts.
std::string Plural(std::size_t n, const std::string& one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

}  // namespace

// CLI11 keeps references to the members bound here (buildPaths_, keys_, choices_ and the rest) and
// fills them during the parse, so this object must stay alive and in place until the parse is
// done.
DumpCommand::DumpCommand(CLI::App& app) {
  dump_ = app.add_subcommand("dump", "instruments: full dumps with their banks of key splits, built from WAVs, backup "
                                     "folders or SFZ files, and exported back out as WAVs and an SFZ file");
  // Exactly one of build and export must be given. Run() relies on this when it takes "not build"
  // to mean export.
  dump_->require_subcommand(1);

  build_ = dump_->add_subcommand("build", "build an instrument (a full dump with its banks) from folders of WAVs, "
                                          "backup folders or SFZ files, into a .fzf or a disk image");
  // One positional option takes OUT and the FROMs together, since they differ only by place. The
  // lower bound of two is what lets Build() take front() as OUT and still find at least one FROM
  // after it; -1 sets no upper bound.
  build_->add_option("OUT", buildPaths_,
                     "OUT.fzf (a full dump) or OUT.img (a disk image holding FULL-DATA-FZ), then each FROM: a folder of "
                     "WAVs, a backup folder (with bank.tsv) or an SFZ file")
      ->required()
      ->expected(2, -1);
  build_->formatter(std::make_shared<PathsHelp>("OUT.fzf|OUT.img FROM..."));
  // The word is kept as text and turned into a KeyLayout in Build(). IsMember refuses other words
  // during the parse, so Build() needs to test for "chromatic" alone.
  build_->add_option("--keys", keys_,
                     "how a folder of WAVs is laid over the keys: notes (around each wave's unity note, split at the "
                     "midpoints; the default) or chromatic (one key each from C2 up, for drum kits)")
      ->check(CLI::IsMember({"notes", "chromatic"}));
  build_->add_flag("--bank-per-group", choices_.bankPerGroup,
                   "a bank for each FROM and for each <group> of an SFZ (at most 8); else one bank of every key split");
  // The option is kept in a variable for the exclusion below; the flag itself lands in
  // choices_.fit.
  auto* fit = build_->add_flag("--fit", choices_.fit,
                               "convert voices to lower rates (36000 to 18000 to 9000 Hz) until the dump fits one disk; "
                               "fz1 says which voices changed");
  auto* two = build_->add_flag("--two-disks", choices_.twoDisks,
                               "save a dump larger than a disk on two, as the instrument does: OUT-1.img and OUT-2.img");
  // The two are rival answers to a dump larger than one disk. Giving both is a usage error at the
  // parse, so the job is not started with both set.
  fit->excludes(two);
  build_->add_option("--name", choices_.name, "the first bank's name, which the FZ-1 shows for the dump, 12 characters "
                                               "(default: the first FROM's name)");
  build_->add_flag("--force", force_, "replace files of the names");
  build_->footer(
      "A folder of WAVs (WAV, AIFF, FLAC or .fzv files) is laid over the keys around each file's unity note: the note "
      "in its name (\"Piano C4.wav\", \"Bass F#1.wav\"; MIDI 60 is C4), else its sampler chunk's. Each note plays from "
      "the midpoint below it to the midpoint above it, the lowest down to C-1 and the highest up to G9; files that share "
      "a note split the velocities. When no file says its note, each takes one key from C2 up. A folder that fz1 disk "
      "extract or fz1 dump export filled from a full dump gives back the dump's banks from its banks.tsv; another "
      "backup folder plays its voices over the keys and velocities of its bank.tsv, else around their unity notes. "
      "An SFZ's regions are its key splits: sample, lokey, hikey, key, pitch_keycenter, lovel, hivel, transpose, "
      "tune, loop_mode, loop_start, loop_end, mutegroup, cutoff, resonance, volume, lochan and hichan are taken, any "
      "other opcode is named in a warning. Waves at other rates are converted to the FZ-1 rate nearest theirs; stereo "
      "waves are summed. The instrument holds 64 voices, 8 banks of 64 key splits and 2 MB of samples; a disk holds "
      "1276 sectors of a dump, and a larger dump is refused unless --fit or --two-disks. Exit status: 0 done, 1 a "
      "sound file or region was left out (named) or the dump could not be written, 2 bad usage or a dump that cannot "
      "be built (nothing is written).");

  export_ = dump_->add_subcommand("export", "write an instrument's voices as WAV files into a folder, with bank.tsv, "
                                            "banks.tsv (its banks, for fz1 dump build) and, with --sfz, an SFZ file of "
                                            "its key map for a DAW");
  // Two paths mean X DIR and three mean X X2 DIR; Export() tells the forms apart by the count. A
  // change to these bounds must be matched there.
  export_->add_option("X", exportPaths_,
                      "a full dump (.fzf) or a disk image holding one, or the two images of a dump saved on two disks "
                      "(disk 1 first); then DIR, a new or empty folder")
      ->required()
      ->expected(2, 3);
  export_->formatter(std::make_shared<PathsHelp>("X.fzf|X.img [X2.img] DIR"));
  export_->add_flag("--sfz", sfz_,
                    "also write NAME.sfz: a <group> a bank, a <region> a key split (keys, velocities, root key, "
                    "tuning, loops, level, mono outputs as mutegroup), the WAVs as its samples");
  export_->footer("The WAVs keep the samples, rate, name, unity note, loops and marks as fz1 receive writes them; a "
                  "WAV and an SFZ keep no envelopes, LFO or velocity settings (fz1 says when voices hold some). fz1 dump "
                  "build DIR/NAME.sfz OUT.fzf gives the key map and samples back (--bank-per-group for several banks). "
                  "Exit status: 0 done, 1 a voice could not be read (named, left out), 2 bad usage or a file that "
                  "holds no full dump.");
}

CLI::App* DumpCommand::Parser() const { return dump_; }

// To be called after a successful parse: parsed() and the bound members have their values from
// then on.
int DumpCommand::Run() { return build_->parsed() ? Build() : Export(); }

// Completes choices_ with what the parser could not bind straight into it, runs the job, then
// reports from its result. Nothing is caught here, so an exception from the job goes on to the
// caller of Run().
int DumpCommand::Build() {
  choices_.out = buildPaths_.front();
  // The FROMs keep the order of the command line, which matters because the first one gives the
  // default name. "build A.fzf x y" gives out = A.fzf and from = {x, y}.
  choices_.from.assign(buildPaths_.begin() + 1, buildPaths_.end());
  // Without --keys, anything but "chromatic" falls to the layout around the unity notes, the
  // default that the help states.
  choices_.keys = keys_ == "chromatic" ? jobs::KeyLayout::kChromatic : jobs::KeyLayout::kAroundNotes;
  choices_.replace = force_;
  const jobs::BuiltInstrument built = jobs::BuildInstrument(choices_, Tell);
  // The fitted list names single voices, while the converted and stereo counts below are totals
  // and are left out when zero.
  for (const jobs::RateChange& r : built.fitted)
    std::cout << "fitted voice " << r.voice << " \"" << jobs::EscapedCell(r.name) << "\": " << r.from << " Hz -> "
              << r.to << " Hz\n";
  if (built.converted > 0)
    std::cout << Plural(static_cast<std::size_t>(built.converted), "voice") << " converted to an FZ-1 rate\n";
  if (built.stereo > 0)
    std::cout << Plural(static_cast<std::size_t>(built.stereo), "stereo wave") << " taken as the sum of the channels\n";
  std::string where;
  // The separator goes before each name but the first, so two images read "OUT-1.img and
  // OUT-2.img" and a single file stands alone.
  for (const std::string& w : built.written) where += (where.empty() ? "" : " and ") + w;
  // The ending follows the number of files written, not the flag alone: --two-disks with a small
  // dump yields one file and "it fits one disk", and without the flag a single file gets no
  // remark.
  std::cout << "built " << where << ": " << Plural(static_cast<std::size_t>(built.voices), "voice") << ", "
            << Plural(static_cast<std::size_t>(built.banks), "bank") << ", "
            << Plural(static_cast<std::size_t>(built.splits), "key split") << ", " << built.counts.DataSectors()
            << " sectors (" << built.counts.waveSectors << " of samples)"
            << (built.written.size() > 1 ? "; saved on two disks as the instrument saves a dump larger than one"
                : choices_.twoDisks       ? "; it fits one disk"
                                          : "")
            << "\n";
  // Sounds left out do not undo the build: the line above has already reported the files written.
  // The failing status tells a script that the instrument is incomplete.
  if (built.failed == 0) return kExitDone;
  std::cerr << "fz1: " << Plural(static_cast<std::size_t>(built.failed), "sound file or region") << " left out (named above)\n";
  return kExitFailed;
}

int DumpCommand::Export() {
  const std::string source = exportPaths_.front();
  // DIR is the last path in both forms, so back() finds it whether or not a second image is given.
  const std::string dir = exportPaths_.back();
  // With three paths the middle one is disk 2. With two, index 1 is DIR, so it must not be passed
  // as an image.
  const std::optional<std::string> second =
      exportPaths_.size() == 3 ? std::optional<std::string>(exportPaths_[1]) : std::nullopt;
  const jobs::ExportOutcome out = jobs::ExportInstrument(source, second, dir, sfz_, Tell);
  std::cout << "exported " << Plural(static_cast<std::size_t>(out.voices.written), "voice") << " of " << source << " into "
            << dir;
  // An empty name means that no SFZ is to be reported, and the key splits are then not mentioned
  // either.
  if (!out.sfz.empty()) std::cout << ", and " << out.sfz << " of " << Plural(static_cast<std::size_t>(out.regions), "key split");
  std::cout << "\n";
  // As with build, voices that could be read are kept and reported first, and the status alone
  // turns to failure for the rest.
  if (out.voices.Failed() == 0) return kExitDone;
  std::cerr << "fz1: " << Plural(static_cast<std::size_t>(out.voices.Failed()), "voice or file")
            << " could not be read (named above) and " << (out.voices.Failed() == 1 ? "is" : "are") << " left out\n";
  return kExitFailed;
}

}  // namespace cli
