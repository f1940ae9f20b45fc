// What fz1 disk format, put, delete and label do to an image, for the command line and the
// desktop's bank panel alike. Each change is made on the image read into memory, held for
// this program (fz1_files/image_file.h: one program at a time, others wait and are told),
// and written beside it and renamed over it, so a failure leaves the image as it was. An
// image that is no FZ-1 disk, or in the form earlier fz1 builds wrote, is never changed.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fz1_files/image.h"
#include "jobs/disk_voices.h"

namespace jobs {

// Told once when another program holds the image and this one waits for it.
using ImageWaiting = std::function<void(const std::string&)>;

// The image read to change it (its lock held by the caller); a missing image, one that is
// no FZ-1 disk and one in the earlier fz1 form are refused (JobError).
disk::Image ImageToChange(const std::string& path);

// One file to put: its directory name, type, counts and bytes, and what it is in words.
struct Putting {
  std::string file;
  std::string name;
  std::uint8_t type = disk::kVoiceFile;
  disk::FileCounts counts;
  std::vector<std::uint8_t> bytes;
  std::string facts;
};
// A file read to put on an image: an FZ-1 file by its name (its head then says which kind:
// a full dump named FULL-DATA-FZ, a voice, bank or effects file kept as it is), any other as
// fz1 send reads a sound file, made into the voice file a send would leave. A voice file
// with choices is made again as a send makes it. What a reader should know goes on
// `warnings`; throws JobError (or what the FZ-1's files refuse) when it cannot be read or
// taken.
Putting PrepareToPut(const std::string& file, const PutChoices& choices, std::ostream& warnings);

struct PutOutcome {
  struct Put {
    std::string file;
    int number = 0;    // its file on the image
    std::string line;  // "put X as file 3 \"NAME\" (...; 12 sectors, 1100 free)"
  };
  std::vector<Put> put;               // in the order given
  std::vector<std::string> refused;   // "FILE: why" for each that did not fit
  std::string unwritten;              // why the image could not be written (then nothing was put)
};
// Adds the files to the image (a second full dump is refused: the instrument loads one a
// disk) and writes it when one at least was put. Throws JobError for an image that cannot be
// changed.
PutOutcome PutOnImage(const std::string& image, const std::vector<Putting>& files, const ImageWaiting& waiting);

// The files of the image that the items name (numbers, else names; a name names every file
// that has it, compared without regard to case when no file has it exactly), in order.
// Throws JobError for an item that names none.
std::vector<int> FilesNamed(const disk::Image& image, const std::vector<std::string>& items);

// Deletes the files the items name; a line for each, then the image's files and free
// sectors. Throws JobError for an item that names none and an image that cannot be changed
// or written.
std::vector<std::string> DeleteFromImage(const std::string& image, const std::vector<std::string>& items,
                                         const ImageWaiting& waiting);

// Gives the image a new label (12 characters); the line that says so.
std::string LabelImage(const std::string& image, const std::string& label, const ImageWaiting& waiting);

// Writes a new, empty FZ-1 disk (labelled with the file's name when no label is given); the
// line that says so. Refused (JobError) when the name is taken, unless `replace`; a folder,
// or anything but a regular file to replace, never; and when it cannot be written.
std::string FormatImage(const std::string& image, const std::optional<std::string>& label, bool replace,
                        const ImageWaiting& waiting);

}  // namespace jobs
