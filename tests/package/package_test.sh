#!/usr/bin/env bash
# Checks of rosette's Debian package. `build` makes it with cpack from the build tree (and is
# the fixture of the others); the other checks read the .deb it made, unpacked into a
# directory of their own: nothing is installed on the machine.
#
#   package_test.sh CHECK BUILD_DIR DEB VERSION
#   CHECK: build, no-shlibdeps, desktop-entry, lintian, contents, depends, architecture,
#          manual-page, readme, copyright, hardening, xscreensaver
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

no-shlibdeps)
  # A PATH with everything but dpkg-shlibdeps: the build stops, says why, and makes nothing.
  mkdir "$work/bin"
  for tool in /usr/bin/* /usr/sbin/*; do
    [[ $(basename "$tool") == dpkg-shlibdeps ]] || ln -sf "$tool" "$work/bin/"
  done
  if PATH=$work/bin cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/log" 2>&1; then
    fail "cpack made a package without dpkg-shlibdeps: $(tail -3 "$work/log")"
  fi
  grep -q "dpkg-shlibdeps is not on the PATH" "$work/log" || fail "no reason given: $(tail -5 "$work/log")"
  [[ -z $(find "$work/out" -name '*.deb') ]] || fail "a .deb was left behind"
  ;;

desktop-entry)
  unpack
  entry=$work/root/usr/share/applications/rosette.desktop
  # Hints and warnings count too: the entry should draw no remark at all.
  remarks=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $remarks"
  [[ -z $remarks ]] || fail "desktop-file-validate: $remarks"
  grep -qx "X-Rosette-Version=$version" "$entry" || fail "the entry does not carry version $version"
  command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  # Debian has /usr/games on every user's PATH, as it has /usr/bin.
  [[ -x $work/root/usr/games/$command ]] || fail "Exec=$command is not a program of the package in /usr/games"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [[ -f $work/root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] ||
    fail "Icon=$icon is not an icon of the package"
  # The archive's section for the menu's main category (the first of Categories).
  declare -A section_of=([Game]=games [Graphics]=graphics [Utility]=utils [AudioVideo]=video)
  category=$(sed -n 's/^Categories=\([^;]*\).*/\1/p' "$entry")
  section=$(dpkg-deb -f "$deb" Section)
  [[ $section == "${section_of[$category]:-?}" ]] ||
    fail "Section: $section, but the menu entry's main category is $category"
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
drwxr-xr-x root/root ./usr/games/
-rwxr-xr-x root/root ./usr/games/rosette
drwxr-xr-x root/root ./usr/libexec/
drwxr-xr-x root/root ./usr/libexec/xscreensaver/
lrwxrwxrwx root/root ./usr/libexec/xscreensaver/rosette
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
drwxr-xr-x root/root ./usr/share/xscreensaver/
drwxr-xr-x root/root ./usr/share/xscreensaver/config/
-rw-r--r-- root/root ./usr/share/xscreensaver/config/rosette.xml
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
  # The one SDL minimum, which the build enforces too.
  minimum=$(sed -n 's/^set(ROSETTE_SDL_MINIMUM \(.*\))$/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
  [[ -n $minimum && ", $depends," == *", libsdl2-2.0-0 (>= $minimum),"* ]] ||
    fail "Depends does not ask for SDL $minimum: $depends"
  ;;

architecture)
  # The field dpkg installs by is the one its program runs on (a cross build's package is
  # not the build machine's): the architecture read off the ELF header.
  unpack
  header=$(readelf -h "$work/root/usr/games/rosette")
  machine=$(sed -n 's/^ *Machine: *//p' <<<"$header")
  class=$(sed -n 's/^ *Class: *//p' <<<"$header")
  case "$machine/$class" in
  "Advanced Micro Devices X86-64/ELF64") elf=amd64 ;;
  "Intel 80386/ELF32") elf=i386 ;;
  "AArch64/ELF64") elf=arm64 ;;
  # armel has the same machine, with floating point in software.
  "ARM/ELF32") elf=armel && grep -q "hard-float ABI" <<<"$header" && elf=armhf ;;
  *) fail "no Debian architecture known here for $machine ($class)" ;;
  esac
  field=$(dpkg-deb -f "$deb" Architecture)
  [[ $field == "$elf" ]] || fail "Architecture: $field, but the program is built for $elf"
  [[ $(basename "$deb") == *_"$field".deb ]] || fail "$(basename "$deb") is not named for $field"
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

readme)
  # The user's part only: nothing that needs the source tree, no link to a file not installed.
  unpack
  zcat "$work/root/usr/share/doc/rosette/README.md.gz" >"$work/readme"
  [[ $(head -1 "$work/readme") == "# rosette" ]] || fail "the README does not start with its title"
  for part in "## Running it" "## The environment" "## When it shows nothing" "Escape" "SDL_VIDEODRIVER"; do
    grep -qF -- "$part" "$work/readme" || fail "the installed README has no \"$part\""
  done
  if grep -nE '\./run|\./test|tools/|docs/|build/|\]\([^h#]|user.s part' "$work/readme"; then
    fail "the installed README names the source tree (lines above)"
  fi
  # Links within it lead to its own headings (as GitHub names their anchors).
  grep -E '^#+ ' "$work/readme" | sed -E 's/^#+ //; s/./\L&/g; s/[^a-z0-9 _-]//g; s/ /-/g' |
    sort -u >"$work/anchors"
  grep -oE '\]\(#[^)]+\)' "$work/readme" | sed -E 's/^\]\(#//; s/\)$//' | sort -u >"$work/links"
  missing=$(comm -23 "$work/links" "$work/anchors")
  [[ -z $missing ]] || fail "the installed README links to sections it does not hold: $missing"
  ;;

copyright)
  # Debian's machine-readable format: every file under the MIT licence, whose text is LICENSE's.
  unpack
  copyright=$work/root/usr/share/doc/rosette/copyright
  [[ $(head -1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "the copyright file is not in the machine-readable format: $(head -1 "$copyright")"
  awk -v RS= '/^Files: \*\n/ && /\nLicense: MIT\n?$/ { found = 1 } END { exit !found }' "$copyright" ||
    fail "no paragraph puts Files: * under License: MIT"
  grep -qx "Upstream-Contact: $(dpkg-deb -f "$deb" Maintainer)" "$copyright" ||
    fail "Upstream-Contact is not the package's Maintainer"
  awk -v RS= '/^License: MIT\n/' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$work/text"
  licence=$(dirname "$0")/../../LICENSE
  diff -u <(sed -n '/^Permission/,$p' "$licence") "$work/text" ||
    fail "the copyright file's licence text is not LICENSE's"
  ;;

hardening)
  # What lintian's hardening tags look for: bound at start, read-only relocations, PIE, the
  # stack protector and fortified libc calls.
  unpack
  program=$work/root/usr/games/rosette
  readelf -d "$program" >"$work/dynamic"
  grep -q "(FLAGS).*BIND_NOW" "$work/dynamic" || fail "not linked with -z now"
  grep -q "(FLAGS_1).*PIE" "$work/dynamic" || fail "not a position-independent executable"
  readelf -lW "$program" | grep -q GNU_RELRO || fail "not linked with -z relro"
  readelf --dyn-syms -W "$program" >"$work/symbols"
  grep -q " __stack_chk_fail" "$work/symbols" || fail "no stack protector"
  grep -vq " __stack_chk_fail" <(grep -E " __[a-z_]+_chk" "$work/symbols") ||
    fail "no fortified libc call (_FORTIFY_SOURCE)"
  ;;

xscreensaver)
  # The module xscreensaver starts is the package's program, and the settings entry names it
  # with an option it takes.
  unpack
  module=$work/root/usr/libexec/xscreensaver/rosette
  [[ -L $module ]] || fail "usr/libexec/xscreensaver/rosette is not a link"
  target=$(readlink "$module")
  [[ $target != /* ]] || fail "the module's link is absolute: $target"
  program=$(realpath -m "$(dirname "$module")/$target")
  [[ $program == "$work/root/usr/"*/rosette && -x $program && ! -L $program ]] ||
    fail "the module's link ($target) does not lead to the package's program"
  settings=$work/root/usr/share/xscreensaver/config/rosette.xml
  xmllint --noout "$settings" || fail "rosette.xml is not well-formed"
  [[ $(xmllint --xpath 'string(/screensaver/@name)' "$settings") == rosette ]] ||
    fail "rosette.xml does not name the module rosette"
  [[ -n $(xmllint --xpath 'string(/screensaver/@_label)' "$settings") ]] ||
    fail "rosette.xml gives the settings no label"
  # The settings show the last line's year in the title, as they do for every other module.
  [[ $(xmllint --xpath 'string(/screensaver/_description)' "$settings" | grep -v '^ *$' |
    tail -n 1) =~ ^Written\ by\ .+\;\ [0-9]{4}\.$ ]] ||
    fail "rosette.xml's description does not end with its 'Written by ...; YEAR.' line"
  arg=$(xmllint --xpath 'string(/screensaver/command/@arg)' "$settings")
  [[ -n $arg ]] || fail "rosette.xml gives no command argument"
  # Through the link, as xscreensaver runs it; --help after the argument ends it at once.
  out=$("$module" $arg --help 2>&1) || fail "the module refuses '$arg': $out"
  [[ $out == Usage:* ]] || fail "the module did not take '$arg': $out"
  ;;

*)
  fail "unknown check $check"
  ;;
esac
echo "package $check: ok"
