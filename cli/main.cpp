// fz1: receive FZ-1 voices into WAV files and send WAV or AIFF files into FZ-1 voices.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "cli/command_mistakes.h"
#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/desktop.h"
#include "cli/instrument_commands.h"
#include "cli/options.h"
#include "command_line/decimal_option.h"

namespace {

// Help that shows a sub-command's positional of several paths in words of its own ("IMG
// [IMG2] DIR"), where CLI11 would show only its name and counts.
class PathsHelp : public CLI::Formatter {
 public:
  explicit PathsHelp(std::string words) : words_(std::move(words)) {}
  std::string make_option_usage(const CLI::Option* opt) const override {
    return Paths(opt) ? words_ : CLI::Formatter::make_option_usage(opt);
  }
  std::string make_option_name(const CLI::Option* opt, bool positional) const override {
    return Paths(opt) ? words_ : CLI::Formatter::make_option_name(opt, positional);
  }
  std::string make_option_opts(const CLI::Option* opt) const override {
    return Paths(opt) ? " REQUIRED" : CLI::Formatter::make_option_opts(opt);
  }

 private:
  static bool Paths(const CLI::Option* opt) { return opt->get_positional() && opt->get_expected_max() > 1; }
  std::string words_;
};

// The fault forms that the built-in virtual FZ-1 and `fz1 emulator` take.
const std::string kFaultForms =
    "KIND@N with N counting its messages from 1: silence@N, error@N, short@N:K, badsum@N, status@N, garbage@N, "
    "extra@N, delay@N:MS, misstore@N (the samples that the N-th message acknowledges stored wrongly)";
constexpr const char* kGuiHelp =
    "the driver's dialogs as desktop windows (needs a display), the choices given preselected";
constexpr const char* kLookHelp =
    "how the driver's windows are drawn on the desktop: theme (the default: the desktop's own buttons, lists "
    "and font, each control where the driver's dialog puts it) or classic (as the driver's platform draws them, "
    "its 16-colour controls by whole pixels)";

// --look theme|classic into `classic`.
CLI::Option* AddLookOption(CLI::App* command, bool& classic) {
  return command
      ->add_option_function<std::string>("--look", [&classic](const std::string& look) { classic = look == "classic"; },
                                         kLookHelp)
      ->check(CLI::IsMember({"theme", "classic"}));
}

// What the whole program's help and the help of each transfer end with. Sub-commands are
// given it one by one (a sub-command made after app.footer() would take it whether it applies
// or not: tone, info, ports).
constexpr const char* kTransferFooter =
    "A choice left off the command line (--voice, and --channel for a stereo wave) is asked in a "
    "dialog in the terminal when standard input and output are one (of 80 x 24 or more); otherwise "
    "it is a usage error. F1 or ? there shows help.\n"
    "During a transfer, Escape, c or Ctrl-C is Cancel; the next one stops at once (a receive keeps "
    "the part received); a third Ctrl-C ends fz1 at once.\n"
    "Exit status: 0 done (also after a cancelled data phase), 1 the transfer failed, 2 bad usage "
    "or an unreadable file, 3 the voice dialog was cancelled or the transfer stopped before any sample data moved, "
    "4 a backup or restore stopped before its end.\n"
    "Without --port, fz1 uses the built-in virtual FZ-1 with its bank in $XDG_DATA_HOME/fz1/bank "
    "(else ~/.local/share/fz1/bank); one program at a time uses a bank, a second one waits for it.\n"
    "Numbers are decimal: --voice 012 is voice 12; a sign, a space, 0x, or a fraction where a whole "
    "number is asked, is refused.";

void AddPortOptions(CLI::App* command, jobs::PortOptions& p) {
  command->add_option("--port", p.port,
                      "a MIDI device: a device node, a serial port, a pseudo-terminal, a FIFO or rtmidi:NAME "
                      "(a regular file, a directory or a missing path is refused)");
  command->add_option("--bank", p.bank, "the built-in virtual FZ-1's bank directory (when no --port is given)");
  command->add_option("--baud", p.baud, "pace the built-in virtual FZ-1's cable (0: unpaced, the default)")
      ->transform(command_line::DecimalWhole());
  command->add_option("--fault", p.faults, "make the built-in virtual FZ-1 misbehave (repeatable), " + kFaultForms)->allow_extra_args(false);
  command->add_option("--midi-channel", p.midiChannel, "the FZ-1's MIDI channel, 1 to 16 (default 1)")
      ->check(CLI::Range(1, 16))
      ->transform(command_line::DecimalWhole());
  command->add_option("--driver", p.driver, "load this copy of the driver module (its QZ.INI is beside it)");
  command->add_flag("--trace", p.trace,
                    "show every MIDI message in and out on standard error: milliseconds from the start, "
                    "direction, bytes in hex");
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of the output that has gone (`fz1 backup D | head -2`) ends no transfer: its
  // writes fail (the streams then print nothing more) and the work goes on to its end.
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{"fz1: move samples between WAV, AIFF or FLAC files and a Casio FZ-1 sampler over MIDI"};
  app.require_subcommand(1);
  cli::TransferOptions receive;
  CLI::App* rx = app.add_subcommand("receive", "receive an FZ-1 voice into a WAV, AIFF or FLAC file (or an FZ-1 voice file, .fzv)");
  rx->add_option("OUT.wav", receive.file,
                 "the WAV file to write (AIFF when the name ends in .aif or .aiff, FLAC in .flac, an FZ-1 voice "
                 "file in .fzv; another extension is refused): a file (replaced only when the receive succeeds), a "
                 "device, a FIFO, or - for standard output")
      ->required();
  rx->add_option("--voice", receive.voice, "the FZ-1 voice, 1 to 64")->check(CLI::Range(1, 64))
      ->transform(command_line::DecimalWhole());
  rx->add_option("--slot", receive.slot, "the host's wave slot, 0 to 3 (default 0)")->check(CLI::Range(0, 3))
      ->transform(command_line::DecimalWhole());
  CLI::Option* rxGui = rx->add_flag("--gui", receive.gui, kGuiHelp);
  AddLookOption(rx, receive.classicLook)->needs(rxGui);
  AddPortOptions(rx, receive.ports);
  rx->footer(kTransferFooter);

  cli::TransferOptions send;
  send.sending = true;
  std::string channel;
  CLI::App* tx = app.add_subcommand("send", "send a WAV, AIFF, FLAC or FZ-1 voice file (.fzv) into an FZ-1 voice");
  tx->add_option("IN.wav", send.file, "the WAV, AIFF, FLAC or FZ-1 voice file (.fzv) to send")->required();
  tx->add_option("--voice", send.voice, "the FZ-1 voice, 1 to 64")->check(CLI::Range(1, 64))
      ->transform(command_line::DecimalWhole());
  tx->add_option("--channel", channel, "what a stereo wave sends: left, right or sum")
      ->check(CLI::IsMember({"left", "right", "sum"}));
  tx->add_option("--sustain", send.sustain,
                 "the sustain loop: 0 for None., K for the FZ-1's loop K (default: the file's mark, else its first loop)")
      ->check(CLI::Range(0, 8))
      ->transform(command_line::DecimalWhole());
  tx->add_option("--release", send.release, "the release loop: 0 for None., K for the FZ-1's loop K (default: the file's mark, else None.)")
      ->check(CLI::Range(0, 8))
      ->transform(command_line::DecimalWhole());
  tx->add_flag("--resample", send.resample,
               "convert the wave to the nearest FZ-1 rate (36000, 18000 or 9000 Hz) before sending");
  tx->add_flag("--verify", send.verify,
               "receive the voice back after the send and compare it with what was sent (samples, rate, name, "
               "note, loops, marks); a difference fails the send. It doubles the time the send takes");
  tx->add_option("--slot", send.slot, "the host's wave slot, 0 to 3 (default 0)")->check(CLI::Range(0, 3))
      ->transform(command_line::DecimalWhole());
  CLI::Option* txGui = tx->add_flag("--gui", send.gui, kGuiHelp);
  AddLookOption(tx, send.classicLook)->needs(txGui);
  AddPortOptions(tx, send.ports);
  tx->footer(kTransferFooter);

  cli::GuiOptions gui;
  CLI::App* desk = app.add_subcommand("gui", "a desktop window: the four wave slots, each an editor of its wave (play, zoom, cut, copy and paste, fade, loops and crossfades, undo), Receive and Send, and a bank panel; its menu (F10) and Ctrl+? show every key");
  desk->add_option("FILE", gui.files,
                   "files to open: WAV, AIFF, FLAC and FZ-1 voice files (.fzv) into the free slots in order; a full "
                   "dump (.fzf), a disk image (.img) or a backup folder into the bank panel");
  desk->add_option("--audio", gui.audio, "the sound system Play goes through: jack, pulse or alsa (default: the first of them reachable)")
      ->check(CLI::IsMember({"jack", "pulse", "alsa"}));
  AddLookOption(desk, gui.classicLook);
  desk->add_option("--backup-folder", gui.backupFolder, "a backup folder (made by fz1 backup), or a disk image or full dump (.fzf) to list read-only, to show in the bank panel");
  AddPortOptions(desk, gui.ports);
  desk->footer(std::string(
                   "Each FILE opens where a double-click on it expects: a sound file or a voice file into the first "
                   "free slot, a full dump, a disk image or a backup folder into the bank panel (its voices, and the "
                   "banks of a dump on the keyboard). An FZ-1 file is known by its head, else by its name. Files "
                   "beyond the four slots, a second dump or image (the panel shows one), and bank or effects files "
                   "(.fzb, .fze) are named in a message and not opened.\n") +
               kTransferFooter);

  cli::BankOptions backup;
  CLI::App* bk = app.add_subcommand(
      "backup", "receive FZ-1 voices into a folder: one WAV file a voice (\"NN NAME.wav\") and bank.tsv");
  bk->add_option("DIR", backup.dir, "the folder (made when missing)")->required();
  bk->add_option("--voices", backup.voices, "the voices, a list like 1-8,12 (default 1-64)");
  bk->add_flag("--resume", backup.resume,
               "skip the voices that bank.tsv in DIR records as empty or as received with their file there whole");
  AddPortOptions(bk, backup.ports);
  bk->footer("An empty voice is recorded as empty; a voice that fails is recorded with the driver's texts and the "
             "backup goes on. Escape, c or Ctrl-C cancels the voice under way and stops the backup, keeping the "
             "voices done. Exit status: 0 done, 1 a voice failed, 2 bad usage or a bank.tsv that cannot be read, 4 "
             "stopped before the end.");

  cli::BankOptions restore;
  std::vector<std::string> restorePaths;
  CLI::App* rs = app.add_subcommand(
      "restore", "send the voices of a backup's folder, or of an FZ-1 disk image or full dump, back into FZ-1 voices");
  rs->add_option("DIR", restorePaths,
                 "the folder of an fz1 backup, with its bank.tsv; or an FZ-1 disk image or full dump (.fzf), whose "
                 "voices go into the FZ-1's voices 1, 2, ... in their order; or the two images of a full dump saved "
                 "on two disks (in either order)")
      ->required()
      ->expected(1, 2);
  rs->formatter(std::make_shared<PathsHelp>("DIR|IMG [IMG2]"));
  rs->add_option("--voices", restore.voices, "the voices, a list like 1-8,12 (default: all in bank.tsv)");
  rs->add_flag("--verify", restore.verify,
               "receive each voice back after its send and compare it with what was sent; a difference fails that "
               "voice. It doubles the time the restore takes");
  AddPortOptions(rs, restore.ports);
  rs->footer("Voices that bank.tsv records as empty are left as they are. A voice that fails is reported and the "
             "restore goes on; so is a voice of an image that cannot be read. Escape, c or Ctrl-C cancels the voice "
             "under way and stops the restore. Exit status: 0 done, 1 a voice failed, 2 bad usage or a bank.tsv that "
             "cannot be read, 4 stopped before the end.");

  cli::DiskOptions diskOptions;
  std::string diskChannel;
  CLI::App* dk = app.add_subcommand(
      "disk", "the FZ-1's own floppy disk images (for its drive or a USB floppy emulator), full dumps and voice files");
  dk->require_subcommand(1);
  using DiskAction = cli::DiskOptions::Action;
  std::vector<std::pair<CLI::App*, DiskAction>> diskActions;
  auto diskCommand = [&](const char* name, const char* what, DiskAction action) {
    CLI::App* c = dk->add_subcommand(name, what);
    diskActions.push_back({c, action});
    return c;
  };
  CLI::App* dFormat = diskCommand("format", "make a new, empty FZ-1 disk image of 1310720 bytes", DiskAction::kFormat);
  dFormat->add_option("IMG", diskOptions.image, "the image file to write")->required();
  dFormat->add_option("--label", diskOptions.label, "the disk's label, 12 characters (default: the file's name)");
  dFormat->add_flag("--force", diskOptions.force, "replace an existing file");
  CLI::App* dList = diskCommand("list", "show the label, the files and the free space of an image, or the voices of a "
                                        "full dump or voice file", DiskAction::kList);
  dList->add_option("IMG", diskOptions.image, "an image, a full dump (.fzf) or a voice file (.fzv)")->required();
  auto* tsv = dList->add_flag("--tsv", diskOptions.tsv,
                  "one tab-separated line a file: number, type, name, sectors, voices, rate, frames, loops, sustain, "
                  "release");
  dList->add_flag("--json", diskOptions.json,
                  "the whole listing as JSON: the label, each file with its banks (their key splits) and voices, the "
                  "free space")
      ->excludes(tsv);
  CLI::App* dPut = diskCommand("put", "put WAV, AIFF, voice (.fzv) or full dump (.fzf) files on an image", DiskAction::kPut);
  dPut->add_option("IMG", diskOptions.image, "the image")->required();
  dPut->add_option("FILE", diskOptions.items,
                   "WAV and AIFF files become voice files, checked as fz1 send checks them; .fzv and .fzf files are "
                   "stored as they are")
      ->required();
  dPut->add_option("--name", diskOptions.name, "the voice's name on the disk (one file only)");
  dPut->add_option("--channel", diskChannel, "what the voice takes of a stereo wave: left, right or sum")
      ->check(CLI::IsMember({"left", "right", "sum"}));
  dPut->add_flag("--resample", diskOptions.resample, "convert a wave to the nearest FZ-1 rate first");
  dPut->add_option("--sustain", diskOptions.sustain, "the sustain loop: 0 none, K the FZ-1's loop K (default: the "
                                                     "file's mark, else its first loop)")
      ->check(CLI::Range(0, 8))
      ->transform(command_line::DecimalWhole());
  dPut->add_option("--release", diskOptions.release, "the release loop: 0 none, K the FZ-1's loop K (default: the "
                                                     "file's mark, else none)")
      ->check(CLI::Range(0, 8))
      ->transform(command_line::DecimalWhole());
  dPut->footer("A full dump is named FULL-DATA-FZ on the disk, as the instrument names it; a disk holds one. A file "
               "that does not fit the free sectors or the directory is refused; the others are put, and each is said "
               "once the image is written. Exit status: 0 done, 1 a file was not put or the image could not be "
               "written, 2 bad usage, a file that cannot be read or an image that is no FZ-1 disk.");
  CLI::App* dGet = diskCommand("get", "write voice files of an image out as WAV files (as fz1 receive writes them)",
                               DiskAction::kGet);
  dGet->add_option("IMG", diskOptions.image, "the image")->required();
  dGet->add_option("FILE", diskOptions.items, "file numbers or names (default: every voice file and full dump)");
  dGet->add_option("--into", diskOptions.into, "the folder to write into (default: the current one)");
  dGet->add_flag("--fzv", diskOptions.fzv, "write voice files as .fzv files, as they are on the disk");
  dGet->add_flag("--force", diskOptions.force,
                 "replace files of those names in the folder (a link there is replaced, never followed)");
  dGet->footer("Files are written as \"NN NAME.wav\" (NN the file's number); full dumps as \"NN NAME.fzf\" (NAME the "
               "dump's first bank's). A name that exists in the folder is refused, and nothing is written, unless "
               "--force is given.");
  CLI::App* dDelete = diskCommand("delete", "delete files from an image", DiskAction::kDelete);
  dDelete->add_option("IMG", diskOptions.image, "the image")->required();
  dDelete->add_option("FILE", diskOptions.items, "file numbers (as fz1 disk list shows them) or names")->required();
  CLI::App* dLabel = diskCommand("label", "give an image a new label", DiskAction::kLabel);
  dLabel->add_option("IMG", diskOptions.image, "the image")->required();
  dLabel->add_option("NAME", diskOptions.label, "the label, 12 characters")->required();
  std::vector<std::string> extractPaths;
  CLI::App* dExtract = diskCommand(
      "extract", "every voice of an image or full dump into a backup folder (\"NN NAME.wav\" and bank.tsv)",
      DiskAction::kExtract);
  dExtract->add_option("IMG", extractPaths,
                       "an image, a full dump (.fzf) or a voice file (.fzv), or the two images of a full dump saved on "
                       "two disks (in either order); then DIR, a new or empty folder")
      ->required()
      ->expected(2, 3);
  dExtract->formatter(std::make_shared<PathsHelp>("IMG [IMG2] DIR"));
  dExtract->footer("A voice that cannot be read is named and left out (bank.tsv records it as failed); the others are "
                   "extracted, and the exit status is 1. fz1 restore DIR then sends the voices to the FZ-1 over MIDI.");
  CLI::App* dBuild = diskCommand("build", "a backup folder (from fz1 backup or fz1 disk extract) into one image or more",
                                 DiskAction::kBuild);
  dBuild->add_option("IMG", diskOptions.image, "the image to write; more are written beside it as IMG-2.img, ...")
      ->required();
  dBuild->add_option("DIR", diskOptions.dir, "the backup folder, with its bank.tsv")->required();
  dBuild->add_flag("--force", diskOptions.force, "replace images that exist");
  dBuild->footer("One voice file a voice, in voice order. A disk holds 1277 sectors and 64 files; voices that do not "
                 "fit go onto the next image, and fz1 says which voices went where.");
  CLI::App* dRepair = diskCommand("repair", "rewrite an image that an earlier fz1 wrote in the form the instrument reads",
                                  DiskAction::kRepair);
  dRepair->add_option("IMG", diskOptions.image, "the image")->required();
  dRepair->footer("Earlier fz1 builds put each file's information sector before its sectors, where the instrument "
                  "takes its first sector for it. The repair makes each such information sector the first of its "
                  "file's sectors (no sample moves), names full dumps FULL-DATA-FZ and pads voice names with spaces, "
                  "and writes the image as every change is written. An image in the instrument's form is left as it is.");
  dk->footer("Images are 1310720 bytes: 80 tracks, 2 sides, 8 sectors of 1024 bytes. An image is changed by writing a "
             "new one beside it and renaming it over the old, one program at a time; an image that is no FZ-1 disk "
             "(wrong size, no label sector, a directory entry or run outside the disk, runs that loop or overlap, an "
             "information sector that does not begin its file, counts its runs cannot hold) is never changed, and fz1 "
             "disk list shows what it can of it. An image that earlier fz1 builds wrote is read with a warning and "
             "changed only by fz1 disk repair. Only regular files are read, and none longer than the FZ-1 writes. "
             "Exit status: 0 done, 1 a file was not put, got, written or read off the disk, 2 bad usage or a file "
             "that cannot be read.");

  CLI::App* ports = app.add_subcommand("ports", "list the MIDI devices");

  cli::EmulatorOptions emulator;
  CLI::App* emu = app.add_subcommand("emulator", "run the virtual FZ-1 on a MIDI port, a new pseudo-terminal or "
                                                  "MIDI ports of its own");
  auto* pty = emu->add_flag("--pty", emulator.pty, "open a new pseudo-terminal and print its path");
  auto* port = emu->add_option("--port", emulator.port, "a device node to serve on");
  auto* virtualPorts = emu->add_option("--virtual", emulator.virtualPorts,
                                "open MIDI ports of its own named NAME (JACK when a server runs, else the ALSA "
                                "sequencer); fz1 then reaches it with --port rtmidi:NAME")
                          ->type_name("NAME");
  pty->excludes(port, virtualPorts);
  port->excludes(virtualPorts);
  emu->add_option("--bank", emulator.bank, "the bank directory (default: the built-in virtual FZ-1's)");
  emu->add_option("--baud", emulator.baud, "pace its output (0: unpaced, the default)")
      ->transform(command_line::DecimalWhole());
  emu->add_option("--fault", emulator.faults, "misbehave (repeatable), " + kFaultForms)->allow_extra_args(false);
  emu->add_option("--midi-channel", emulator.midiChannel, "its MIDI channel, 1 to 16 (default 1)")->check(CLI::Range(1, 16))
      ->transform(command_line::DecimalWhole());

  cli::ToneOptions tone;
  CLI::App* gen = app.add_subcommand("tone", "write a test tone as a WAV file (with a loop marked as the FZ-1's sustain loop)");
  gen->add_option("OUT.wav", tone.file, "the WAV file to write (AIFF or FLAC when the name ends so)")->required();
  gen->add_option("--rate", tone.rate, "sample rate in Hz (default 36000)")->check(CLI::Range(1000, 192000))
      ->transform(command_line::DecimalWhole());
  gen->add_option("--seconds", tone.seconds, "length (default 1.0)")->check(CLI::Range(0.001, 60.0))
      ->transform(command_line::DecimalFraction());
  gen->add_option("--frequency", tone.frequency, "pitch in Hz (default 440)")->check(CLI::Range(1.0, 20000.0))
      ->transform(command_line::DecimalFraction());
  gen->add_option("--name", tone.name, "the wave's name (default TONE)");

  cli::PlayOptions play;
  std::string playChannel, playAudio;
  CLI::App* pl = app.add_subcommand("play", "play a WAV or AIFF file through the sound system (JACK, PulseAudio or ALSA)");
  pl->add_option("FILE", play.file, "the file")->required();
  pl->add_flag("--loop", play.loop,
               "play the start up to the end of the sustain loop (else the first loop) once, then the loop over and "
               "over until Ctrl-C");
  pl->add_flag("--as-fz1", play.asFz1,
               "play as the FZ-1 will after a send: at the FZ-1 rate that the wave's rate gives (36000 Hz above 27000, "
               "18000 above 13500, else 9000), one channel");
  pl->add_flag("--resample", play.resample, "with --as-fz1: convert the wave to that rate first, as send --resample does")
      ->needs("--as-fz1");
  pl->add_option("--channel", playChannel, "with --as-fz1: what a stereo wave sends, left, right or sum (default sum)")
      ->check(CLI::IsMember({"left", "right", "sum"}))
      ->needs("--as-fz1");
  pl->add_option("--audio", playAudio, "the sound system: jack, pulse or alsa (default: the first of them reachable)")
      ->check(CLI::IsMember({"jack", "pulse", "alsa"}));
  pl->footer("Ctrl-C stops. Exit status: 0 played or stopped, 1 playing failed, 2 bad usage, a file that cannot be "
             "read, or no sound system reachable.");

  std::string infoFile;
  bool infoJson = false;
  CLI::App* info = app.add_subcommand("info", "show what a WAV, AIFF, FLAC or FZ-1 file holds: a wave's format, name, "
                                              "loops and note; a full dump's banks, key splits and voices");
  info->add_option("FILE", infoFile, "the file (an FZ-1 voice file, full dump, bank or effects file, or disk image "
                                     "too), or - for standard input (what receive - writes)")
      ->required();
  info->add_flag("--json", infoJson, "print it as JSON");

  cli::DumpCommand dumpCommand(app);
  cli::VoiceCommand voiceCommand(app);
  cli::CompletionCommand completionCommand(app);

  app.footer(kTransferFooter);

  // --version needs no sub-command: it ends the parse at once.
  bool version = false;
  app.add_flag_callback(
         "--version",
         [&version] {
           version = true;
           throw CLI::Success();
         },
         "print the program's version, the driver module it loads, that module's description and its settings file")
      ->trigger_on_parse();

  if (std::optional<std::string> mistake = cli::CommandLineMistake(app, {argv + 1, argv + argc})) {
    cli::UsageError(*mistake);
    std::cerr << "Run with --help for more information.\n";
    return cli::kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (version) return cli::ShowVersion();
    int status = app.exit(e);
    return status == 0 ? cli::kExitDone : cli::kExitUsage;
  }

  if (*tx && !channel.empty()) {
    send.channel = channel == "left" ? cli::Channel::kLeft : channel == "right" ? cli::Channel::kRight : cli::Channel::kSum;
  }
  if (*pl) {
    if (!playChannel.empty())
      play.channel = playChannel == "left" ? cli::Channel::kLeft : playChannel == "right" ? cli::Channel::kRight : cli::Channel::kSum;
    if (!playAudio.empty()) play.audio = *audio::SoundSystemNamed(playAudio);
    return cli::RunPlay(play);
  }
  if (*rx) return cli::RunTransfer(receive);
  if (*tx) return cli::RunTransfer(send);
  if (*bk) return cli::RunBackup(backup);
  if (*rs) {
    restore.dir = restorePaths.front();
    if (restorePaths.size() > 1) restore.secondImage = restorePaths[1];
    return cli::RunRestore(restore);
  }
  if (*dk) {
    for (auto [command, action] : diskActions)
      if (*command) diskOptions.action = action;
    if (*dExtract) {
      diskOptions.image = extractPaths.front();
      if (extractPaths.size() == 3) diskOptions.secondImage = extractPaths[1];
      diskOptions.dir = extractPaths.back();
    }
    if (!diskChannel.empty())
      diskOptions.channel = diskChannel == "left" ? cli::Channel::kLeft
                            : diskChannel == "right" ? cli::Channel::kRight : cli::Channel::kSum;
    return cli::RunDisk(diskOptions);
  }
  if (*ports) return cli::ListPorts();
  if (*desk) return cli::RunGui(gui);
  if (*emu) {
    if (!emulator.pty && !emulator.port && !emulator.virtualPorts) {
      std::cerr << "fz1 emulator: give --pty, --port PATH or --virtual NAME\n";
      return cli::kExitUsage;
    }
    return cli::RunEmulator(emulator);
  }
  if (*gen) return cli::WriteTone(tone);
  if (*info) return cli::ShowInfo(infoFile, infoJson);
  if (dumpCommand.Given()) return dumpCommand.Run();
  if (voiceCommand.Given()) return voiceCommand.Run();
  if (completionCommand.Given()) return completionCommand.Run();
  return cli::kExitUsage;
}
