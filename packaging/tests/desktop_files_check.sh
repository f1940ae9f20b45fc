#!/usr/bin/env bash
# Checks what a desktop knows of an installed prefix (given as $1): the menu entry passes
# desktop-file-validate, the AppStream metadata appstreamcli's checks, the icon is there at
# every size, and the file types, built into a MIME database of their own, name hand-made
# files as a file manager would (xdg-mime, through gio): a voice file or a full dump by its
# head at byte 1000 without an extension, a voice file without a head by its extension, and
# nothing of ours for a file with another type's head, with no head, or named .img.
# The tools come with scripts/install-deps.sh.
set -euo pipefail
prefix=$1
share=$prefix/share
work=$(mktemp -d "${TMPDIR:-/tmp}/fz1-desktop-files-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "desktop files: $*" >&2; exit 1; }
for tool in desktop-file-validate appstreamcli update-mime-database xdg-mime gio; do
  command -v "$tool" >/dev/null || fail "cannot check the desktop files: $tool is not installed (scripts/install-deps.sh)"
done

entry=$share/applications/fz1.desktop
[ -f "$entry" ] || fail "no menu entry $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate $entry failed"
grep -qx 'Exec=fz1 gui %F' "$entry" || fail "$entry does not open files with fz1 gui"
[ -x "$prefix/bin/fz1" ] || fail "$entry starts fz1, which is not in $prefix/bin"
for type in application/x-fz1-voice application/x-fz1-full-dump; do
  grep -q "^MimeType=.*$type;" "$entry" || fail "$entry does not open $type"
done
echo "menu entry: $entry"

# The component is named fz1, as its package and menu entry are: the project has no domain
# of its own to name it by in reverse, as the validator advises, so that advice alone is
# taken as a note; every other check must pass.
metainfo=$share/metainfo/fz1.metainfo.xml
[ -f "$metainfo" ] || fail "no AppStream metadata $metainfo"
appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info "$metainfo" >"$work/appstream" 2>&1 ||
  { cat "$work/appstream" >&2; fail "appstreamcli validate $metainfo failed"; }
echo "AppStream metadata: $metainfo"

for size in 48 256; do
  icon=$share/icons/hicolor/${size}x$size/apps/fz1.png
  [ -f "$icon" ] || fail "no $size px icon $icon"
  file -b "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is not a $size x $size PNG: $(file -b "$icon")"
done
svg=$share/icons/hicolor/scalable/apps/fz1.svg
file -b "$svg" | grep -q SVG || fail "no scalable icon $svg"
echo "icon: scalable, 48 and 256 px"

mkdir -p "$work/data/mime/packages"
cp "$share/mime/packages/fz1.xml" "$work/data/mime/packages/"
export XDG_DATA_HOME=$work/data XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP=GNOME
update-mime-database "$work/data/mime"

# A library file as FZ-1-FILES.md lays it out: the first sector, with the 16-byte head at byte
# 1000 when a type is given (mark 0x1C679068, version 1, the type, 0 banks, 1 voice, 0, 2
# blocks, 1 wave block, 0), then one sector of samples.
library_file() {  # FILE [TYPE]
  {
    head -c 1000 /dev/zero
    if [ $# -gt 1 ]; then
      printf '\x68\x90\x67\x1c\x01\x00\x0'"$2"'\x00\x01\x00\x02\x00\x01\x00\x00\x00'
    else
      head -c 16 /dev/zero
    fi
    head -c 1032 /dev/zero
  } >"$1"
}
library_file "$work/KICK" 1
library_file "$work/LIBRARY" 0
library_file "$work/plain.fzv"
library_file "$work/PLAIN"
library_file "$work/BANK" 2
library_file "$work/disk.img" 1
status=0
while read -r name expected; do
  found=$(xdg-mime query filetype "$work/$name")
  if [ "$expected" = "-" ]; then
    case $found in application/x-fz1-*) echo "$name: $found, but it is no file of ours" >&2; status=1 ;; esac
  elif [ "$found" != "$expected" ]; then
    echo "$name: $found, not $expected" >&2
    status=1
  fi
done <<'EOF'
KICK application/x-fz1-voice
LIBRARY application/x-fz1-full-dump
plain.fzv application/x-fz1-voice
PLAIN -
BANK -
disk.img -
EOF
[ $status -eq 0 ] || fail "the file types of $share/mime/packages/fz1.xml name files wrongly"
echo "file types: voice files and full dumps by head and by extension"
