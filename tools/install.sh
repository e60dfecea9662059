#!/usr/bin/env bash
# Installs the program for one user, under PREFIX (~/.local unless given), and keeps the list
# of what it put there, the files and the directories it had to make, in
# PREFIX/share/rosette/installed, which tools/uninstall.sh reads. build/install_manifest.txt is
# no such list: building the package writes it again, with the package's /usr paths.
#
#   tools/install.sh [--build DIR] [PREFIX]
#   --build DIR  install from DIR as it is built (default: build build/ as ./run does)
set -euo pipefail
cd "$(dirname "$0")/.."

build=
prefix=
while (($#)); do
  case $1 in
    --build) build=${2:?--build needs a directory}; shift 2 ;;
    -*) echo "usage: $0 [--build DIR] [PREFIX]" >&2; exit 2 ;;
    *) [[ -z $prefix ]] || { echo "usage: $0 [--build DIR] [PREFIX]" >&2; exit 2; }
       prefix=$1; shift ;;
  esac
done
prefix=$(realpath -m "${prefix:-$HOME/.local}")

if [[ -z $build ]]; then
  source tools/deps.sh
  rosette_ensure_packages "${ROSETTE_BUILD_PACKAGES[@]}"
  cmake --preset release >/dev/null
  cmake --build --preset release --target rosette rosette_install_files
  build=build
fi

list=$prefix/share/rosette/installed
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the install rules put where: installed once into a staging directory first.
DESTDIR=$work/stage cmake --install "$build" --prefix "$prefix" >/dev/null
mapfile -t files < <(cd "$work/stage" && find . ! -type d | sed 's|^\.||')
for file in "${files[@]}"; do
  if [[ $file != "$prefix"/* ]]; then
    echo "rosette: the install rules put $file outside $prefix; nothing installed" >&2
    exit 1
  fi
done
printf '%s\n' "${files[@]}" "$list" >"$work/files"
# The directories this install makes: those missing now, up to the prefix, and the prefix
# itself where it is missing (a first install for a user who has no ~/.local yet).
{
  while read -r file; do
    dir=$(dirname "$file")
    while [[ $dir != "$prefix" && ! -d $dir ]]; do
      echo "$dir/"
      dir=$(dirname "$dir")
    done
  done <"$work/files"
  [[ -d $prefix ]] || echo "$prefix/"
} >"$work/dirs"

cmake --install "$build" --prefix "$prefix" --strip
mkdir -p "$(dirname "$list")"
# A second install keeps what the first one listed: the directories it made are no longer new.
{ [[ -f $list ]] && cat "$list"; cat "$work/files" "$work/dirs"; } | sort -u >"$work/list"
mv "$work/list" "$list"
echo "rosette: installed under $prefix; tools/uninstall.sh $prefix removes it again"
