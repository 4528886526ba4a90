#!/usr/bin/env bash
# check_desktop_files.sh SOURCE_DIR METAINFO VERSION: the desktop entry and the AppStream file
# validate (desktop-file-validate, appstreamcli validate --pedantic), name the program "Pyrova"
# and its icon by the application id; every icon PNG is as large as its file name says; the
# AppStream release and debian/changelog carry VERSION, CMakeLists.txt's project version.
# Exits 77 (skipped) when the validators are not installed.
set -euo pipefail
source_dir="$1" metainfo="$2" version="$3"
id=org.pyrova.pyrova
desktop="$source_dir/resources/$id.desktop"
for tool in desktop-file-validate appstreamcli dpkg-parsechangelog; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
remarks="$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1 | grep -E '^[EWIP]: ')" || true
[ -z "$remarks" ] || fail "appstreamcli validate --pedantic: $remarks"

grep -qx 'Name=Pyrova' "$desktop" || fail "the desktop entry's Name is not Pyrova"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's Icon is not $id"
grep -q '<name>Pyrova</name>' "$metainfo" || fail "the AppStream name is not Pyrova"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the AppStream file does not launch $id.desktop"

release="$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo")"
[ "$release" = "$version" ] || fail "the AppStream release is '$release', not $version"
changelog="$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)"
[ "$changelog" = "$version" ] || fail "debian/changelog is at '$changelog', not $version"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'; }
pictures="$source_dir/resources/pictures"
for icon in "$pictures"/pyrova-16.png "$pictures"/pyrova-32.png "$pictures/$id"-*.png; do
    size="$(basename "$icon" .png)"
    size="${size##*-}"
    [ "$(png_size "$icon")" = "${size}x${size}" ] ||
        fail "$icon is $(png_size "$icon") pixels, not ${size}x${size}"
done
[ -s "$pictures/$id.svg" ] || fail "the scalable icon $id.svg is missing"

[ "$failures" -eq 0 ] || exit 1
echo "desktop entry, AppStream file, icons and version agree"
