#!/usr/bin/env bash
# The desktop files of an installation: the build folder installed into a temporary prefix
# and checked there (desktop_files_check.sh); then the AppStream metadata as a build given
# the project's homepage writes it, which must validate too and show pictures that docs/ has.
set -euo pipefail
cmake=$1
build=$2
source=$3
here=$(dirname "$0")
work=$(mktemp -d "${TMPDIR:-/tmp}/fz1-installed-desktop-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
"$here/desktop_files_check.sh" "$work/prefix"

home=https://example.org/fz1
metainfo=$work/with-homepage.metainfo.xml
"$cmake" -DFZ1_HOMEPAGE="$home/" -DFZ1_METAINFO_OUT="$metainfo" -P "$source/packaging/desktop/render_metainfo.cmake"
appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info "$metainfo" >"$work/appstream" 2>&1 ||
  { cat "$work/appstream"; echo "the metadata with a homepage does not validate"; exit 1; }
grep -qx "  <url type=\"homepage\">$home</url>" "$metainfo" || { echo "no homepage $home in $metainfo"; exit 1; }
pictures=$(sed -n "s|^ *<image>$home/\(docs/[^<]*\)</image>|\1|p" "$metainfo")
[ -n "$pictures" ] || { echo "no screenshots of $home in $metainfo"; exit 1; }
for picture in $pictures; do
  [ -f "$source/$picture" ] || { echo "the screenshot $picture is not in the repository"; exit 1; }
done
echo "metadata with a homepage: screenshots $(echo $pictures)"
