// Disk images and backup folders: every voice of an image or a full dump into a folder as
// fz1 backup writes one ("NN NAME.wav" and bank.tsv, so fz1 restore sends it), and a backup
// folder into one disk image or, when its voices do not fit one disk, more.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace disk {
struct FullDump;
}

namespace jobs {

// A disk's label from an image file's name: its stem, in capitals, cut to 12 characters.
std::string DiskLabelOf(const std::string& image);

// Told one line for each voice done, and for each voice that fails (failure true).
using DiskLines = std::function<void(const std::string& line, bool failure)>;

// A voice written into the folder: its number there, its file, and the full dump it came
// from with its place among the dump's voices (none for a voice file's voice).
struct ExtractedVoice {
  int number = 0;
  std::string file;
  std::shared_ptr<const disk::FullDump> dump;
  int record = -1;
};

// Writes the voices of `source` (an image, a .fzf or a .fzv; with `second`, the two images of a
// two-disk full dump) into `dir` (made when missing; refused when it holds anything),
// numbered 1, 2, ... in their order, each with the keys and velocities of the first bank's
// key splits that play it when it is a full dump's. One program at a time writes into the
// folder: a second waits for the first and then finds it not empty. A voice or a file of the
// image that cannot be read is told as failed and left out, the voice recorded as failed in
// bank.tsv under its number; the others are written. What the voices hold that their WAVs
// keep none of (envelopes, filter, LFO) is told once. Throws JobError when nothing can be
// read, or what cannot be written.
struct ExtractOutcome {
  std::vector<ExtractedVoice> extracted;
  int beyondAWave = 0;  // voices with settings that their WAV keeps none of (told)
  int written = 0;
  int failedVoices = 0;     // voices that could not be read, recorded as failed
  int unreadableFiles = 0;  // files of an image that could not be read at all
  int Failed() const { return failedVoices + unreadableFiles; }
};
ExtractOutcome ExtractToFolder(const std::string& source, const std::filesystem::path& dir, const DiskLines& lines,
                               const std::optional<std::string>& second = std::nullopt);

// The images a build writes: IMG, then IMG-2.img, IMG-3.img ... beside it.
std::string BuildImageName(const std::string& image, int k);

struct BuiltImage {
  std::string path;
  std::vector<int> voices;  // the backup's voice numbers, in directory order
};
struct BuildOutcome {
  std::vector<BuiltImage> images;  // those written
  int failed = 0;  // voices that could not be put on any disk
  std::string unwritten;  // why an image could not be written (the later ones are not either)
};
// Puts every voice that the backup folder's bank.tsv lists as received, in voice order, into
// images as voice files, as many images as they need (a disk holds 1277 data sectors and 64
// files), labelled with the image file's name. A voice whose file a send would refuse, or
// that fits no disk, is told as failed and left out. Refused, with nothing written: a folder
// without a readable bank.tsv, images that exist already (unless `replace`), and a folder
// with no voice to put. Throws JobError. New images are made as new files, so that
// of two builds of one name at once the second is refused (`unwritten`); replaced ones under
// the image's lock.
BuildOutcome BuildFromFolder(const std::string& image, const std::filesystem::path& dir, bool replace,
                             const DiskLines& lines);

}  // namespace jobs
