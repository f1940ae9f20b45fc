// fz1: receive FZ-1 voices into WAV files and send WAV or AIFF files into FZ-1 voices.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_mistakes.h"
#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/desktop.h"
#include "cli/instrument_commands.h"
#include "cli/options.h"
#include "cli/paths_help.h"
#include "command_line/decimal_option.h"
#include "command_line/standard_error_lines.h"

namespace {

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
  // The option takes a word and the setting is a bool, hence the function: classic gives true,
  // theme false, and without --look `classic` keeps the value it had. The check runs before the
  // function, so no other word gets there. The function holds a reference until the parse, so the
  // bool must outlive this call. The option is returned so that receive and send can tie it to
  // --gui.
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

// The connection options that receive, send, gui, backup and restore have in common. CLI11 keeps
// references to the fields of `p` and fills them during the parse, after this function has
// returned, so `p` must be part of the options object that the command's run function keeps alive.
void AddPortOptions(CLI::App* command, jobs::PortOptions& p) {
  command->add_option("--port", p.port,
                      "a MIDI device: a device node, a serial port, a pseudo-terminal, a FIFO or rtmidi:NAME "
                      "(a regular file, a directory or a missing path is refused)");
  command->add_option("--bank", p.bank, "the built-in virtual FZ-1's bank directory (when no --port is given)");
  command->add_option("--baud", p.baud, "pace the built-in virtual FZ-1's cable (0: unpaced, the default)")
      ->transform(command_line::DecimalWhole());
  // Without allow_extra_args(false) a list option goes on taking the words after it: in `send
  // --fault error@2 a.wav` the file would be read as a second fault. With it, each --fault takes
  // one form and is repeated for more.
  command->add_option("--fault", p.faults, "make the built-in virtual FZ-1 misbehave (repeatable), " + kFaultForms)->allow_extra_args(false);
  // CLI11 puts a transform ahead of the checks even when it is written after them, so DecimalWhole
  // gets the typed text first and Range judges what it passes on. The other whole-number options
  // with limits are built the same way.
  command->add_option("--midi-channel", p.midiChannel, "the FZ-1's MIDI channel, 1 to 16 (default 1)")
      ->check(CLI::Range(1, 16))
      ->transform(command_line::DecimalWhole());
  command->add_option("--driver", p.driver, "load this copy of the driver module (its QZ.INI is beside it)");
  command->add_flag("--trace", p.trace,
                    "show every MIDI message in and out on standard error: milliseconds from the start, "
                    "direction, bytes in hex");
}

// A sub-command: its parser, made with its options, and what runs it once the command line
// is parsed (its exit status). Each Add function below makes one, in the order --help shows.
struct Command {
  // Not owned here. After the parse it tests true when its sub-command was given, which is how
  // main finds the one to run.
  CLI::App* parser;
  // Where a command has options, this holds a shared pointer to the object they are written into.
  // Copies of the Command share that object, and one copy must live through the parse and the run,
  // or CLI11 would write through dangling references.
  std::function<int()> run;
};

// "left", "right" or "sum" as the channel it names.
cli::Channel ChannelNamed(const std::string& name) {
  // Any word but left and right comes out as kSum, the empty one included. Callers therefore let
  // only the three words through with IsMember, and skip the call when the option was not given.
  return name == "left" ? cli::Channel::kLeft : name == "right" ? cli::Channel::kRight : cli::Channel::kSum;
}

// receive and send both end in RunTransfer with the same kind of options. Send sets `sending`;
// receive leaves it as TransferOptions makes it.
Command AddReceive(CLI::App& app) {
  auto receive = std::make_shared<cli::TransferOptions>();
  CLI::App* rx = app.add_subcommand("receive", "receive an FZ-1 voice into a WAV, AIFF or FLAC file (or an FZ-1 voice file, .fzv)");
  // A name without dashes makes a positional argument in CLI11, so OUT.wav is just the word that
  // the help shows for it.
  rx->add_option("OUT.wav", receive->file,
                 "the WAV file to write (AIFF when the name ends in .aif or .aiff, FLAC in .flac, an FZ-1 voice "
                 "file in .fzv; another extension is refused): a file (replaced only when the receive succeeds), a "
                 "device, a FIFO, or - for standard output")
      ->required();
  // Not required, since a transfer can ask for the voice later, as the footer tells. A number
  // outside the range, such as 0 or 65, is refused in the parse and never gets as far as a dialog.
  rx->add_option("--voice", receive->voice, "the FZ-1 voice, 1 to 64")->check(CLI::Range(1, 64))
      ->transform(command_line::DecimalWhole());
  rx->add_option("--slot", receive->slot, "the host's wave slot, 0 to 3 (default 0)")->check(CLI::Range(0, 3))
      ->transform(command_line::DecimalWhole());
  CLI::Option* rxGui = rx->add_flag("--gui", receive->gui, kGuiHelp);
  // needs makes --look without --gui a usage error, as the terminal dialogs have no look to
  // choose.
  AddLookOption(rx, receive->classicLook)->needs(rxGui);
  AddPortOptions(rx, receive->ports);
  rx->footer(kTransferFooter);
  return {rx, [receive] { return cli::RunTransfer(*receive); }};
}

Command AddSend(CLI::App& app) {
  // Keeps the channel as typed next to the options it ends up in, so that one shared pointer keeps
  // both alive until the run.
  struct Send {
    cli::TransferOptions options;
    std::string channel;
  };
  auto send = std::make_shared<Send>();
  send->options.sending = true;
  // Refers into the shared object, not to a local copy. The options bound through `o` below stay
  // good after this function returns because the run function holds the object.
  cli::TransferOptions& o = send->options;
  CLI::App* tx = app.add_subcommand("send", "send a WAV, AIFF, FLAC or FZ-1 voice file (.fzv) into an FZ-1 voice");
  tx->add_option("IN.wav", o.file, "the WAV, AIFF, FLAC or FZ-1 voice file (.fzv) to send")->required();
  tx->add_option("--voice", o.voice, "the FZ-1 voice, 1 to 64")->check(CLI::Range(1, 64))
      ->transform(command_line::DecimalWhole());
  // Kept as text until the run: an empty string then tells that the option was not given, which a
  // converted Channel could not.
  tx->add_option("--channel", send->channel, "what a stereo wave sends: left, right or sum")
      ->check(CLI::IsMember({"left", "right", "sum"}));
  tx->add_option("--sustain", o.sustain,
                 "the sustain loop: 0 for None., K for the FZ-1's loop K (default: the file's mark, else its first loop)")
      ->check(CLI::Range(0, 8))
      ->transform(command_line::DecimalWhole());
  tx->add_option("--release", o.release, "the release loop: 0 for None., K for the FZ-1's loop K (default: the file's mark, else None.)")
      ->check(CLI::Range(0, 8))
      ->transform(command_line::DecimalWhole());
  tx->add_flag("--resample", o.resample,
               "convert the wave to the nearest FZ-1 rate (36000, 18000 or 9000 Hz) before sending");
  tx->add_flag("--verify", o.verify,
               "receive the voice back after the send and compare it with what was sent (samples, rate, name, "
               "note, loops, marks); a difference fails the send. It doubles the time the send takes");
  tx->add_option("--slot", o.slot, "the host's wave slot, 0 to 3 (default 0)")->check(CLI::Range(0, 3))
      ->transform(command_line::DecimalWhole());
  CLI::Option* txGui = tx->add_flag("--gui", o.gui, kGuiHelp);
  AddLookOption(tx, o.classicLook)->needs(txGui);
  AddPortOptions(tx, o.ports);
  tx->footer(kTransferFooter);
  return {tx, [send] {
            // The test matters: ChannelNamed of an empty string is kSum, so calling it regardless
            // would choose the sum for the user and the question about a stereo wave would have
            // nothing left to ask.
            if (!send->channel.empty()) send->options.channel = ChannelNamed(send->channel);
            return cli::RunTransfer(send->options);
          }};
}

Command AddGui(CLI::App& app) {
  auto gui = std::make_shared<cli::GuiOptions>();
  CLI::App* desk = app.add_subcommand("gui", "a desktop window: the four wave slots, each an editor of its wave (play, zoom, cut, copy and paste, fade, loops and crossfades, undo), Receive and Send, and a bank panel; its menu (F10) and Ctrl+? show every key");
  // A list that is not required: no file, one or many are accepted by the parse, and the limit of
  // four slots that the footer speaks of is not checked here.
  desk->add_option("FILE", gui->files,
                   "files to open: WAV, AIFF, FLAC and FZ-1 voice files (.fzv) into the free slots in order; a full "
                   "dump (.fzf), a disk image (.img) or a backup folder into the bank panel");
  desk->add_option("--audio", gui->audio, "the sound system Play goes through: jack, pulse or alsa (default: the first of them reachable)")
      ->check(CLI::IsMember({"jack", "pulse", "alsa"}));
  // No needs here, unlike in receive and send: this command is itself the window and has no --gui
  // flag to depend on.
  AddLookOption(desk, gui->classicLook);
  desk->add_option("--backup-folder", gui->backupFolder, "a backup folder (made by fz1 backup), or a disk image or full dump (.fzf), to show in the bank panel");
  AddPortOptions(desk, gui->ports);
  // The text starts as a std::string because a literal and a const char pointer cannot be joined
  // with +.
  desk->footer(std::string(
                   "Each FILE opens where a double-click on it expects: a sound file or a voice file into the first "
                   "free slot, a full dump, a disk image or a backup folder into the bank panel (its voices, and the "
                   "banks of a dump on the keyboard). An FZ-1 file is known by its head, else by its name. Files "
                   "beyond the four slots, a second dump or image (the panel shows one), and bank or effects files "
                   "(.fzb, .fze) are named in a message and not opened.\n") +
               kTransferFooter);
  return {desk, [gui] { return cli::RunGui(*gui); }};
}

Command AddBackup(CLI::App& app) {
  // backup and restore use the same BankOptions type, each with an object of its own, so nothing
  // set for one shows up in the other.
  auto backup = std::make_shared<cli::BankOptions>();
  CLI::App* bk = app.add_subcommand(
      "backup", "receive FZ-1 voices into a folder: one WAV file a voice (\"NN NAME.wav\") and bank.tsv");
  bk->add_option("DIR", backup->dir, "the folder (made when missing)")->required();
  // No check is attached, so the list goes to RunBackup as typed; a malformed one is not caught by
  // the parse.
  bk->add_option("--voices", backup->voices, "the voices, a list like 1-8,12 (default 1-64)");
  bk->add_flag("--resume", backup->resume,
               "skip the voices that bank.tsv in DIR records as empty or as received with their file there whole");
  AddPortOptions(bk, backup->ports);
  // Has its own footer instead of kTransferFooter because the statuses differ: one failed voice
  // gives 1 after the rest have been tried, and there is no status 3.
  bk->footer("An empty voice is recorded as empty; a voice that fails is recorded with the driver's texts and the "
             "backup goes on. Escape, c or Ctrl-C cancels the voice under way and stops the backup, keeping the "
             "voices done. Exit status: 0 done, 1 a voice failed, 2 bad usage or a bank.tsv that cannot be read, 4 "
             "stopped before the end.");
  return {bk, [backup] { return cli::RunBackup(*backup); }};
}

Command AddRestore(CLI::App& app) {
  struct Restore {
    cli::BankOptions options;
    // The one or two paths as typed. They are sorted into `dir` and `secondImage` only in the run
    // function, when their number is known.
    std::vector<std::string> paths;
  };
  auto restore = std::make_shared<Restore>();
  CLI::App* rs = app.add_subcommand(
      "restore", "send the voices of a backup's folder, or of an FZ-1 disk image or full dump, back into FZ-1 voices");
  // expected(1, 2) bounds the list, so the run function can take the first path without a test,
  // and a third path is a usage error.
  rs->add_option("DIR", restore->paths,
                 "the folder of an fz1 backup, with its bank.tsv; or an FZ-1 disk image or full dump (.fzf), whose "
                 "voices go into the FZ-1's voices 1, 2, ... in their order; or the two images of a full dump saved "
                 "on two disks (in either order)")
      ->required()
      ->expected(1, 2);
  rs->formatter(std::make_shared<cli::PathsHelp>("DIR|IMG [IMG2]"));
  rs->add_option("--voices", restore->options.voices, "the voices, a list like 1-8,12 (default: all in bank.tsv)");
  rs->add_flag("--verify", restore->options.verify,
               "receive each voice back after its send and compare it with what was sent; a difference fails that "
               "voice. It doubles the time the restore takes");
  AddPortOptions(rs, restore->options.ports);
  rs->footer("Voices that bank.tsv records as empty are left as they are. A voice that fails is reported and the "
             "restore goes on; so is a voice of an image that cannot be read. Escape, c or Ctrl-C cancels the voice "
             "under way and stops the restore. Exit status: 0 done, 1 a voice failed, 2 bad usage or a bank.tsv that "
             "cannot be read, 4 stopped before the end.");
  return {rs, [restore] {
            // `restore A.img B.img` gives dir A.img and secondImage B.img; `restore folder` gives
            // dir alone and leaves secondImage untouched. Whether `dir` names a folder or an image
            // is not decided here.
            restore->options.dir = restore->paths.front();
            if (restore->paths.size() > 1) restore->options.secondImage = restore->paths[1];
            return cli::RunRestore(restore->options);
          }};
}

// The disk sub-commands write into one DiskOptions, several of them into the same field, such as
// the image or the force flag. That makes no conflict because a command line can hold just one of
// them. The run function finds which it was, completes the options and hands them to RunDisk.
Command AddDisk(CLI::App& app) {
  using DiskAction = cli::DiskOptions::Action;
  struct Disk {
    cli::DiskOptions options;
    std::string channel;
    // What extract was given, in order. The optional image in the middle means that the place of
    // DIR depends on the count, so the paths cannot be bound to separate fields.
    std::vector<std::string> extractPaths;
    // Each sub-command's parser with the action it stands for, filled by diskCommand and searched
    // by the run function.
    std::vector<std::pair<CLI::App*, DiskAction>> actions;
    CLI::App* extract = nullptr;
  };
  auto disk = std::make_shared<Disk>();
  cli::DiskOptions& o = disk->options;
  CLI::App* dk = app.add_subcommand(
      "disk", "the FZ-1's own floppy disk images (for its drive or a USB floppy emulator), full dumps and voice files");
  // Exactly one: plain `fz1 disk` is refused, so the run function can rely on one parser of the
  // list being set.
  dk->require_subcommand(1);
  // Makes a sub-command and records its action in one step. One added to `dk` directly would
  // parse, but the run function would not find it and the action would stay at its default. The
  // captures by reference are good because the lambda is used only while this function runs.
  auto diskCommand = [&](const char* name, const char* what, DiskAction action) {
    CLI::App* c = dk->add_subcommand(name, what);
    disk->actions.push_back({c, action});
    return c;
  };
  CLI::App* dFormat = diskCommand("format", "make a new, empty FZ-1 disk image of 1310720 bytes", DiskAction::kFormat);
  dFormat->add_option("IMG", o.image, "the image file to write")->required();
  dFormat->add_option("--label", o.label, "the disk's label, 12 characters (default: the file's name)");
  dFormat->add_flag("--force", o.force, "replace an existing file");
  CLI::App* dList = diskCommand("list", "show the label, the files and the free space of an image, or the voices of a "
                                        "full dump or voice file", DiskAction::kList);
  dList->add_option("IMG", o.image, "an image, a full dump (.fzf) or a voice file (.fzv)")->required();
  // Kept in a variable for the excludes below. CLI11 makes an exclusion mutual, so --tsv and
  // --json together are refused in either order.
  auto* tsv = dList->add_flag("--tsv", o.tsv,
                              "one tab-separated line a file: number, type, name, sectors, voices, rate, frames, loops, "
                              "sustain, release");
  dList->add_flag("--json", o.json,
                  "the whole listing as JSON: the label, each file with its banks (their key splits) and voices, the "
                  "free space")
      ->excludes(tsv);
  CLI::App* dPut = diskCommand("put", "put WAV, AIFF, voice (.fzv) or full dump (.fzf) files on an image", DiskAction::kPut);
  dPut->add_option("IMG", o.image, "the image")->required();
  // The order of the positionals counts: IMG was added first and takes the first path, and this
  // list takes the rest. `put a.img x.wav y.fzv` gives the image a.img and the items x.wav and
  // y.fzv.
  dPut->add_option("FILE", o.items,
                   "WAV and AIFF files become voice files, checked as fz1 send checks them; .fzv and .fzf files are "
                   "stored as they are")
      ->required();
  dPut->add_option("--name", o.name, "the voice's name on the disk (one file only)");
  dPut->add_option("--channel", disk->channel, "what the voice takes of a stereo wave: left, right or sum")
      ->check(CLI::IsMember({"left", "right", "sum"}));
  dPut->add_flag("--resample", o.resample, "convert a wave to the nearest FZ-1 rate first");
  dPut->add_option("--sustain", o.sustain, "the sustain loop: 0 none, K the FZ-1's loop K (default: the "
                                           "file's mark, else its first loop)")
      ->check(CLI::Range(0, 8))
      ->transform(command_line::DecimalWhole());
  dPut->add_option("--release", o.release, "the release loop: 0 none, K the FZ-1's loop K (default: the "
                                           "file's mark, else none)")
      ->check(CLI::Range(0, 8))
      ->transform(command_line::DecimalWhole());
  dPut->footer("A full dump is named FULL-DATA-FZ on the disk, as the instrument names it; a disk holds one. A file "
               "that does not fit the free sectors or the directory is refused; the others are put, and each is said "
               "once the image is written. Exit status: 0 done, 1 a file was not put or the image could not be "
               "written, 2 bad usage, a file that cannot be read or an image that is no FZ-1 disk.");
  CLI::App* dGet = diskCommand("get", "write voice files of an image out as WAV files (as fz1 receive writes them)",
                               DiskAction::kGet);
  dGet->add_option("IMG", o.image, "the image")->required();
  // May be left out, and the list is then empty, which stands for every voice file and full dump.
  dGet->add_option("FILE", o.items, "file numbers or names (default: every voice file and full dump)");
  dGet->add_option("--into", o.into, "the folder to write into (default: the current one)");
  dGet->add_flag("--fzv", o.fzv, "write voice files as .fzv files, as they are on the disk");
  dGet->add_flag("--force", o.force,
                 "replace files of those names in the folder (a link there is replaced, never followed)");
  dGet->footer("Files are written as \"NN NAME.wav\" (NN the file's number); full dumps as \"NN NAME.fzf\" (NAME the "
               "dump's first bank's). A name that exists in the folder is refused, and nothing is written, unless "
               "--force is given.");
  CLI::App* dDelete = diskCommand("delete", "delete files from an image", DiskAction::kDelete);
  dDelete->add_option("IMG", o.image, "the image")->required();
  // Required, where get lets it be left out: a bare `delete IMG` ends as a usage error in the
  // parse and does not reach RunDisk with an empty list.
  dDelete->add_option("FILE", o.items, "file numbers (as fz1 disk list shows them) or names")->required();
  CLI::App* dLabel = diskCommand("label", "give an image a new label", DiskAction::kLabel);
  dLabel->add_option("IMG", o.image, "the image")->required();
  // Fills the same field as format's --label, but as a required positional, since a new label is
  // all this action is about.
  dLabel->add_option("NAME", o.label, "the label, 12 characters")->required();
  disk->extract = diskCommand(
      "extract", "every voice of an image or full dump into a backup folder (\"NN NAME.wav\" and bank.tsv; a full "
                 "dump's banks in banks.tsv, which fz1 dump build of the folder takes back)",
      DiskAction::kExtract);
  // Two or three paths in one list; with fewer, the image or the folder would be missing. The run
  // function divides them.
  disk->extract->add_option("IMG", disk->extractPaths,
                            "an image, a full dump (.fzf) or a voice file (.fzv), or the two images of a full dump "
                            "saved on two disks (in either order); then DIR, a new or empty folder")
      ->required()
      ->expected(2, 3);
  disk->extract->formatter(std::make_shared<cli::PathsHelp>("IMG [IMG2] DIR"));
  disk->extract->footer("A voice that cannot be read is named and left out (bank.tsv records it as failed); the others "
                        "are extracted, and the exit status is 1. fz1 restore DIR then sends the voices to the FZ-1 "
                        "over MIDI.");
  CLI::App* dBuild = diskCommand("build", "a backup folder (from fz1 backup or fz1 disk extract) into one image or more",
                                 DiskAction::kBuild);
  // Image and folder are both single here, so each has a field of its own and nothing needs
  // sorting after the parse, unlike extract.
  dBuild->add_option("IMG", o.image, "the image to write; more are written beside it as IMG-2.img, ...")->required();
  dBuild->add_option("DIR", o.dir, "the backup folder, with its bank.tsv")->required();
  dBuild->add_flag("--force", o.force, "replace images that exist");
  dBuild->footer("One voice file a voice, in voice order. A disk holds 1277 sectors and 64 files; voices that do not "
                 "fit go onto the next image, and fz1 says which voices went where.");
  CLI::App* dRepair = diskCommand("repair", "rewrite an image that an earlier fz1 wrote in the form the instrument reads",
                                  DiskAction::kRepair);
  dRepair->add_option("IMG", o.image, "the image")->required();
  dRepair->footer("Earlier fz1 builds put each file's information sector before its sectors, where the instrument "
                  "takes its first sector for it. The repair makes each such information sector the first of its "
                  "file's sectors (no sample moves), names full dumps FULL-DATA-FZ and pads voice names with spaces, "
                  "and writes the image as every change is written. An image in the instrument's form is left as it is.");
  // The size is the product of the geometry: 80 x 2 x 8 x 1024 = 1310720. The help of format gives
  // the same figure, so the two texts have to change together.
  dk->footer("Images are 1310720 bytes: 80 tracks, 2 sides, 8 sectors of 1024 bytes. An image is changed by writing a "
             "new one beside it and renaming it over the old, one program at a time; an image that is no FZ-1 disk "
             "(wrong size, no label sector, a directory entry or run outside the disk, runs that loop or overlap, an "
             "information sector that does not begin its file, counts its runs cannot hold) is never changed, and fz1 "
             "disk list shows what it can of it. An image that earlier fz1 builds wrote is read with a warning and "
             "changed only by fz1 disk repair. Only regular files are read, and none longer than the FZ-1 writes. "
             "Exit status: 0 done, 1 a file was not put, got, written or read off the disk, 2 bad usage or a file "
             "that cannot be read.");
  return {dk, [disk] {
            cli::DiskOptions& o = disk->options;
            // A parser tests true when its sub-command was on the command line. One is set, so one
            // action is chosen; the others leave the field alone.
            for (auto [command, action] : disk->actions)
              if (*command) o.action = action;
            // `extract A.img B.img out` gives image A.img, secondImage B.img and dir out; `extract
            // A.img out` has two paths, so secondImage stays untouched and the last is still the
            // folder.
            if (*disk->extract) {
              o.image = disk->extractPaths.front();
              if (disk->extractPaths.size() == 3) o.secondImage = disk->extractPaths[1];
              o.dir = disk->extractPaths.back();
            }
            // Only put has --channel, so for the other actions the word is empty and the channel
            // keeps its default.
            if (!disk->channel.empty()) o.channel = ChannelNamed(disk->channel);
            return cli::RunDisk(o);
          }};
}

Command AddPorts(CLI::App& app) {
  // With no options to keep alive, the run function captures nothing.
  return {app.add_subcommand("ports", "list the MIDI devices"), [] { return cli::ListPorts(); }};
}

Command AddEmulator(CLI::App& app) {
  auto emulator = std::make_shared<cli::EmulatorOptions>();
  CLI::App* emu = app.add_subcommand("emulator", "run the virtual FZ-1 on a MIDI port, a new pseudo-terminal or "
                                                  "MIDI ports of its own");
  auto* pty = emu->add_flag("--pty", emulator->pty, "open a new pseudo-terminal and print its path");
  auto* port = emu->add_option("--port", emulator->port, "a device node to serve on");
  // The help of this option gives the other end of the connection: a second fz1 reaches the named
  // port with --port rtmidi:NAME.
  auto* virtualPorts = emu->add_option("--virtual", emulator->virtualPorts,
                                "open MIDI ports of its own named NAME (JACK when a server runs, else the ALSA "
                                "sequencer); fz1 then reaches it with --port rtmidi:NAME")
                          ->type_name("NAME");
  // These two lines cover all three pairs: --pty with --port, --pty with --virtual, and --port
  // with --virtual. They rule out two at once, but not none at all, which the run function tests.
  pty->excludes(port, virtualPorts);
  port->excludes(virtualPorts);
  emu->add_option("--bank", emulator->bank, "the bank directory (default: the built-in virtual FZ-1's)");
  emu->add_option("--baud", emulator->baud, "pace its output (0: unpaced, the default)")
      ->transform(command_line::DecimalWhole());
  // One form for each --fault, as in AddPortOptions, so that the list does not take the words that
  // follow it.
  emu->add_option("--fault", emulator->faults, "misbehave (repeatable), " + kFaultForms)->allow_extra_args(false);
  emu->add_option("--midi-channel", emulator->midiChannel, "its MIDI channel, 1 to 16 (default 1)")->check(CLI::Range(1, 16))
      ->transform(command_line::DecimalWhole());
  return {emu, [emulator] {
            // The exclusions have left at most one of the three set; with none there is nowhere to
            // serve, and the command ends before RunEmulator is called.
            if (!emulator->pty && !emulator->port && !emulator->virtualPorts) {
              std::cerr << "fz1 emulator: give --pty, --port PATH or --virtual NAME\n";
              // The cast gives both returns the type int. A lambda without a declared result type
              // does not compile when its returns differ in type.
              return static_cast<int>(cli::kExitUsage);
            }
            return cli::RunEmulator(*emulator);
          }};
}

Command AddTone(CLI::App& app) {
  auto tone = std::make_shared<cli::ToneOptions>();
  CLI::App* gen = app.add_subcommand("tone", "write a test tone as a WAV file (with a loop marked as the FZ-1's sustain loop)");
  gen->add_option("OUT.wav", tone->file, "the WAV file to write (AIFF or FLAC when the name ends so)")->required();
  // The limits of rate and length together bound the file: 60 seconds at 192000 Hz make 11,520,000
  // frames.
  gen->add_option("--rate", tone->rate, "sample rate in Hz (default 36000)")->check(CLI::Range(1000, 192000))
      ->transform(command_line::DecimalWhole());
  // Takes a fraction, so it goes through DecimalFraction; with DecimalWhole, as used for the rate,
  // a length such as 0.5 could not be given.
  gen->add_option("--seconds", tone->seconds, "length (default 1.0)")->check(CLI::Range(0.001, 60.0))
      ->transform(command_line::DecimalFraction());
  gen->add_option("--frequency", tone->frequency, "pitch in Hz (default 440)")->check(CLI::Range(1.0, 20000.0))
      ->transform(command_line::DecimalFraction());
  gen->add_option("--name", tone->name, "the wave's name (default TONE)");
  return {gen, [tone] { return cli::WriteTone(*tone); }};
}

Command AddPlay(CLI::App& app) {
  struct Play {
    cli::PlayOptions options;
    // Both words are kept as typed and turned into their enum values in the run function; empty
    // means not given.
    std::string channel, audio;
  };
  auto play = std::make_shared<Play>();
  CLI::App* pl = app.add_subcommand("play", "play a WAV or AIFF file through the sound system (JACK, PulseAudio or ALSA)");
  pl->add_option("FILE", play->options.file, "the file")->required();
  pl->add_flag("--loop", play->options.loop,
               "play the start up to the end of the sustain loop (else the first loop) once, then the loop over and "
               "over until Ctrl-C");
  // Must be added before --resample and --channel: they name it in needs, and CLI11 looks that
  // name up at once and throws when there is no such option yet.
  pl->add_flag("--as-fz1", play->options.asFz1,
               "play as the FZ-1 will after a send: at the FZ-1 rate that the wave's rate gives (36000 Hz above 27000, "
               "18000 above 13500, else 9000), one channel");
  // Without --as-fz1 there is no FZ-1 rate to convert to, so the option alone is refused instead
  // of being silently ignored.
  pl->add_flag("--resample", play->options.resample, "with --as-fz1: convert the wave to that rate first, as send --resample does")
      ->needs("--as-fz1");
  pl->add_option("--channel", play->channel, "with --as-fz1: what a stereo wave sends, left, right or sum (default sum)")
      ->check(CLI::IsMember({"left", "right", "sum"}))
      ->needs("--as-fz1");
  pl->add_option("--audio", play->audio, "the sound system: jack, pulse or alsa (default: the first of them reachable)")
      ->check(CLI::IsMember({"jack", "pulse", "alsa"}));
  pl->footer("Ctrl-C stops. Exit status: 0 played or stopped, 1 playing failed, 2 bad usage, a file that cannot be "
             "read, or no sound system reachable.");
  return {pl, [play] {
            // Without --channel the options keep their default, so ChannelNamed is not asked about
            // an empty word.
            if (!play->channel.empty()) play->options.channel = ChannelNamed(play->channel);
            // The dereference rests on the IsMember check of --audio: only jack, pulse and alsa
            // get here. A name added to that check must also be known to SoundSystemNamed, or an
            // empty result would be dereferenced.
            if (!play->audio.empty()) play->options.audio = *audio::SoundSystemNamed(play->audio);
            return cli::RunPlay(play->options);
          }};
}

Command AddInfo(CLI::App& app) {
  struct Info {
    std::string file;
    bool json = false;
  };
  auto info = std::make_shared<Info>();
  CLI::App* command = app.add_subcommand("info", "show what a WAV, AIFF, FLAC or FZ-1 file holds: a wave's format, name, "
                                                 "loops and note; a full dump's banks, key splits and voices");
  // CLI11 takes a lone - as a positional word and not as an option, so standard input can be named
  // here without quoting or a -- before it.
  command->add_option("FILE", info->file, "the file (an FZ-1 voice file, full dump, bank or effects file, or disk image "
                                          "too), or - for standard input (what receive - writes)")
      ->required();
  command->add_flag("--json", info->json, "print it as JSON");
  return {command, [info] { return cli::ShowInfo(info->file, info->json); }};
}

// fz1 dump, fz1 voice and fz1 completion: each added by an object of its own.
template <class Added>
Command AddCommand(CLI::App& app) {
  // The object's constructor adds its sub-command to `app`. It is made in place behind a shared
  // pointer so that it stays at one address: options bound to its members would be left dangling
  // if it were moved or copied.
  auto added = std::make_shared<Added>(app);
  // `Added` needs a constructor that takes the app, a Parser that gives its sub-command and a Run
  // that returns the exit status. The lambda's copy of the pointer keeps the object alive until
  // then.
  return {added->Parser(), [added] { return added->Run(); }};
}

}  // namespace

// Builds all the parsers first, then looks for mistakes, parses, and runs the one command that was
// given. Nothing is run during the parse: options are only stored, so a mistake late on the line
// stops the program before any command has begun its work.
int main(int argc, char** argv) {
  // A reader of the output that has gone (`fz1 backup D | head -2`) ends no transfer: its
  // writes fail (the streams then print nothing more) and the work goes on to its end.
  std::signal(SIGPIPE, SIG_IGN);
  // Done ahead of the parse, so that it is in force for the first usage message as well.
  command_line::WriteStandardErrorByLines();
  CLI::App app{"fz1: move samples between WAV, AIFF or FLAC files and a Casio FZ-1 sampler over MIDI"};
  // Exactly one sub-command: none or two are a parse error, which the loop at the end relies on.
  app.require_subcommand(1);
  // A braced list is evaluated from left to right, so the sub-commands are added, and shown in the
  // help, in the order written here. The vector copies its elements out of the list; the copies
  // share their options objects. It must stay alive until the command has run.
  const std::vector<Command> commands = {AddReceive(app), AddSend(app),  AddGui(app),      AddBackup(app),
                                         AddRestore(app), AddDisk(app),  AddPorts(app),    AddEmulator(app),
                                         AddTone(app),    AddPlay(app),  AddInfo(app),
                                         AddCommand<cli::DumpCommand>(app), AddCommand<cli::VoiceCommand>(app),
                                         AddCommand<cli::CompletionCommand>(app)};
  app.footer(kTransferFooter);

  // --version needs no sub-command: it ends the parse at once.
  bool version = false;
  app.add_flag_callback(
         "--version",
         [&version] {
           // Set before the throw: Success is a ParseError too and lands in the same handler as
           // --help and real mistakes, and this flag is what tells it apart there.
           version = true;
           throw CLI::Success();
         },
         "print the program's version, the driver module it loads, that module's description and its settings file")
      ->trigger_on_parse();

  // Needs the finished parsers, so it comes after all sub-commands and flags have been added. The
  // words are passed without the program's name, argv[0]. A mistake found here ends the program
  // before CLI11 parses anything, and with the same status as one that CLI11 finds.
  if (std::optional<std::string> mistake = cli::CommandLineMistake(app, {argv + 1, argv + argc})) {
    cli::UsageError(*mistake);
    std::cerr << "Run with --help for more information.\n";
    return cli::kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // With --version there is nothing to print here: the handler falls through to ShowVersion
    // below.
    if (!version) {
      // exit prints the help or the error message and returns CLI11's own code, 0 for --help.
      int status = app.exit(e);
      // CLI11's error codes lie above 100, such as 106 for a missing required option. They are
      // folded into the one usage status that the help promises to scripts.
      return status == 0 ? cli::kExitDone : cli::kExitUsage;
    }
  }

  // A job's refusal, whichever sub-command meets it, is said here.
  try {
    // Comes before the loop, since --version ended the parse and no sub-command needs to be set;
    // the loop alone could then end in the usage status.
    if (version) return cli::ShowVersion();
    // The parse has made sure of one sub-command, so the first parser that tests true is the right
    // one, and its status becomes the program's.
    for (const Command& command : commands)
      if (*command.parser) return command.run();
  } catch (const jobs::JobError& refusal) {
    // Only JobError is caught; any other exception that leaves a command is not handled here and
    // ends the program.
    return cli::Refused(refusal);
  }
  return cli::kExitUsage;
}
