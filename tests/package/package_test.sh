#!/usr/bin/env bash
# Checks of rosette's Debian package. `build` makes it with cpack from the build tree (and is
# the fixture of the others); the other checks read the .deb it made, unpacked into a
# directory of their own: nothing is installed on the machine.
#
#   package_test.sh build|desktop-entry|lintian|contents|depends|manual-page BUILD_DIR DEB VERSION
set -euo pipefail

check=$1
build=$2
deb=$3
version=$4

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack() {
  [[ -f $deb ]] || fail "$deb is missing (the package.build test makes it)"
  dpkg-deb -x "$deb" "$work/root"
}

case $check in
build)
  # From nothing: an old package must not pass for a new one.
  rm -rf "$(dirname "$deb")"
  cpack --config "$build/CPackConfig.cmake"
  [[ -f $deb ]] || fail "cpack made no $(basename "$deb"): $(ls "$(dirname "$deb")")"
  ;;

desktop-entry)
  unpack
  entry=$work/root/usr/share/applications/rosette.desktop
  # Hints and warnings count too: the entry should draw no remark at all.
  remarks=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $remarks"
  [[ -z $remarks ]] || fail "desktop-file-validate: $remarks"
  grep -qx "X-Rosette-Version=$version" "$entry" || fail "the entry does not carry version $version"
  command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [[ -x $work/root/usr/bin/$command ]] || fail "Exec=$command is not a program of the package"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [[ -f $work/root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] ||
    fail "Icon=$icon is not an icon of the package"
  ;;

lintian)
  # Errors fail; warnings and notes are shown, and explained in the lead's report.
  lintian --fail-on error --tag-display-limit 0 --display-info "$deb" ||
    fail "lintian reports errors"
  ;;

contents)
  # Mode, owner and path of every entry; sizes and times vary.
  dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' >"$work/contents"
  cat >"$work/expected" <<LIST
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/rosette
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/applications/
-rw-r--r-- root/root ./usr/share/applications/rosette.desktop
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/rosette/
-rw-r--r-- root/root ./usr/share/doc/rosette/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/rosette/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/rosette/copyright
drwxr-xr-x root/root ./usr/share/icons/
drwxr-xr-x root/root ./usr/share/icons/hicolor/
drwxr-xr-x root/root ./usr/share/icons/hicolor/scalable/
drwxr-xr-x root/root ./usr/share/icons/hicolor/scalable/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/rosette.svg
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man6/
-rw-r--r-- root/root ./usr/share/man/man6/rosette.6.gz
LIST
  diff -u "$work/expected" "$work/contents" || fail "the package does not hold exactly the expected files"
  ;;

depends)
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
    fail "package version $(dpkg-deb -f "$deb" Version), project version $version"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for library in libsdl2-2.0-0 libepoxy0 libgl1 libegl1 libx11-6 libxrandr2 libwayland-client0 libc6; do
    [[ ", $depends," =~ ,\ "$library"[\ ,] ]] || fail "Depends does not name $library"
  done
  ;;

manual-page)
  unpack
  page=$work/root/usr/share/man/man6/rosette.6.gz
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/page" 2>"$work/warnings" ||
    fail "man -l failed: $(cat "$work/warnings")"
  [[ ! -s $work/warnings ]] || fail "man -l warns: $(cat "$work/warnings")"
  for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT; do
    grep -qx "$heading" "$work/page" || fail "the page has no $heading section"
  done
  grep -q "^rosette $version  " "$work/page" || fail "the page's footer does not name rosette $version"
  grep -q "Escape" "$work/page" || fail "the page does not say how to end the program"
  ;;

*)
  fail "unknown check $check"
  ;;
esac
echo "package $check: ok"
