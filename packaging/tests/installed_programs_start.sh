#!/bin/sh
# Every program of an installation starts from a moved prefix, with nothing but its own
# tree to find its libraries in: the build folder installed into a temporary prefix, the
# prefix moved, and each program asked for its help.
cmake=$1
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/fz1-installed-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
mv "$work/prefix" "$work/moved"
status=0
for program in "$work"/moved/bin/*; do
  if env -u LD_LIBRARY_PATH "$program" --help >"$work/out" 2>&1; then
    echo "$(basename "$program"): starts from the moved prefix"
  else
    echo "$(basename "$program") does not start from an installed, moved prefix:"
    cat "$work/out"
    status=1
  fi
done
exit $status
