#!/usr/bin/env bash
# tools/install.sh and tools/uninstall.sh in a temporary prefix, from the build tree as it is.
# After an uninstall the prefix must be as it was before the install, whatever else is there.
#
#   local_install_test.sh CASE SOURCE_DIR BUILD_DIR
set -euo pipefail

case_name=$1
tools=$2/tools
build=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
list=$prefix/share/rosette/installed

# Someone else's files and directories, where the install puts its own.
mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/man/man6"
echo other >"$prefix/bin/other"
echo other >"$prefix/share/applications/other.desktop"

snapshot() { (cd "$prefix" && find . -printf '%y %p\n' | sort); }
install() { "$tools/install.sh" --build "$build" "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "install.sh failed"; }; }
uninstall() { "$tools/uninstall.sh" "$prefix" >"$work/uninstall.log" 2>&1; }
unchanged() {
  snapshot >"$work/after"
  diff -u "$work/before" "$work/after" || fail "$1"
}
snapshot >"$work/before"

case $case_name in
round-trip)
  install
  for file in bin/rosette share/applications/rosette.desktop share/man/man6/rosette.6.gz \
    share/icons/hicolor/scalable/apps/rosette.svg share/doc/rosette/copyright; do
    [[ -f $prefix/$file ]] || fail "the install put no $file"
  done
  [[ -x $prefix/bin/rosette ]] || fail "bin/rosette is not executable"
  grep -qx "$prefix/share/icons/" "$list" || fail "the list does not name the directory it made"
  grep -q "$prefix/share/applications/$" "$list" && fail "the list names a directory that was there"
  uninstall || { cat "$work/uninstall.log" >&2; fail "uninstall.sh failed"; }
  unchanged "the uninstall did not leave the prefix as it was"
  ;;

installed-twice)
  install
  install
  uninstall || { cat "$work/uninstall.log" >&2; fail "uninstall.sh failed"; }
  unchanged "after two installs the uninstall did not leave the prefix as it was"
  ;;

files-added-since)
  # A file the user put in a directory the install made stays, and so does that directory.
  install
  echo notes >"$prefix/share/doc/rosette/notes"
  rm "$prefix/bin/rosette"
  uninstall || { cat "$work/uninstall.log" >&2; fail "uninstall.sh failed with a file already gone"; }
  grep -q "bin/rosette was already gone" "$work/uninstall.log" || fail "the missing file is not reported"
  [[ $(cat "$prefix/share/doc/rosette/notes") == notes ]] || fail "the user's file went"
  rm "$prefix/share/doc/rosette/notes"
  rmdir "$prefix/share/doc/rosette" "$prefix/share/doc"
  unchanged "the uninstall left more than the user's file"
  ;;

line-outside-prefix)
  install
  echo kept >"$work/outside"
  echo "$work/outside" >>"$list"
  echo "$prefix/../outside" >>"$list"
  if uninstall; then fail "uninstall.sh went on with a list naming files outside the prefix"; fi
  grep -q "is not under $prefix" "$work/uninstall.log" || fail "no reason given: $(cat "$work/uninstall.log")"
  [[ -f $work/outside ]] || fail "a file outside the prefix was removed"
  [[ -f $list ]] || fail "the list went although it could not be followed"
  ;;

prefix-made)
  # A first install for a user without ~/.local: the uninstall takes the prefix away too.
  rm -rf "$prefix"
  install
  uninstall || { cat "$work/uninstall.log" >&2; fail "uninstall.sh failed"; }
  [[ ! -e $prefix ]] || fail "the uninstall left the prefix it made: $(cd "$prefix" && find .)"
  ;;

nothing-installed)
  if uninstall; then fail "uninstall.sh succeeded where nothing was installed"; fi
  grep -q "nothing installed by tools/install.sh under $prefix" "$work/uninstall.log" ||
    fail "no reason given: $(cat "$work/uninstall.log")"
  unchanged "an uninstall of nothing changed the prefix"
  ;;

*)
  fail "unknown case $case_name"
  ;;
esac
echo "local install $case_name: ok"
