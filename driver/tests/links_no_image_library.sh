#!/bin/sh
# The driver module loads no image library, directly or through the platform library:
# PNG writing is for the tests and the documentation's pictures only.
module=$1
libs=$(ldd "$module") || { echo "cannot list the libraries of $module"; exit 1; }
if echo "$libs" | grep -Ei 'png|jpe?g|tiff|gif|webp|pixbuf'; then
  echo "$module loads an image library"
  exit 1
fi
echo "$module: no image library among $(echo "$libs" | wc -l) libraries"
