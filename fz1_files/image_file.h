// Disk image files: read whole (a regular file only, opened without waiting, and no longer
// than a disk), changed by writing a new image beside the old one and renaming it over, so
// a failure leaves the old image as it was, and changed by one program at a time.
//
// A new image is written as a file without a name (O_TMPFILE) that gets its name only when
// it is whole: a new image's name at once, and no other program's file of that name is
// replaced; a changed image's name through a name of its own beside it ("x.img.fz1-XXXXXX")
// for the moment of the rename. Where the file system has no unnamed files, that name is the
// temporary file's from the start. A program killed meanwhile (SIGKILL) may leave such a
// file; the next program that holds the image's lock removes it.
#pragma once

#include <functional>
#include <string>

#include "fz1_files/image.h"

namespace disk {

// The image of a file. Throws DiskError "cannot read PATH: <reason>" for one that cannot be
// read, is no regular file, or is longer than a disk image (a shorter file is read, and its
// size is a problem of the image).
Image ReadImageFile(const std::string& path);

// Writes the image over the file (its target, for a symbolic link) through a temporary file
// beside it. Throws DiskError "cannot write PATH: <reason>".
void WriteImageFile(const std::string& path, const Image& image);
// Writes the image as a new file: refused when the name is taken, also by another program
// that made it meanwhile. Throws DiskError "cannot write PATH: <reason>".
void WriteNewImageFile(const std::string& path, const Image& image);

// The image file held for this process to change it: an exclusive lock (flock) on the file
// that the name gives when it is taken, taken again when another program has meanwhile
// renamed a new image over it. A second program waits for the first and `waiting` is told
// once. The name is opened without waiting and only a regular file is locked (anything else
// is refused, DiskError "cannot lock PATH: <reason>"). No lock is needed, and none is taken,
// for a name that names no file yet. Holding the lock, it removes the temporary images that
// a killed writer of this image left beside it.
class ImageLock {
 public:
  ImageLock(const std::string& path, const std::function<void(const std::string&)>& waiting);
  ~ImageLock();
  ImageLock(const ImageLock&) = delete;
  ImageLock& operator=(const ImageLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace disk
