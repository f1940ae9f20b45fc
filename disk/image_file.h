// Disk image files: read whole, changed by writing a new image beside the old one and
// renaming it over (hostapp/output_file.h), so a failure leaves the old image as it was, and
// changed by one program at a time.
#pragma once

#include <functional>
#include <string>

#include "disk/image.h"

namespace disk {

// The image of a file. Throws DiskError "cannot read PATH: <reason>" for one that cannot be
// read, is no regular file, or is far larger than any disk image (a file a little off the
// size is read, and its size is a problem of the image).
Image ReadImageFile(const std::string& path);

// Writes the image over the file (its target, for a symbolic link) through a temporary file
// beside it. Throws DiskError "cannot write PATH: <reason>".
void WriteImageFile(const std::string& path, const Image& image);

// The image file held for this process to change it: an exclusive lock (flock) on the file
// that the name gives when it is taken, taken again when another program has meanwhile
// renamed a new image over it. A second program waits for the first and `waiting` is told
// once. No lock is needed, and none is taken, for a name that names no file yet.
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
