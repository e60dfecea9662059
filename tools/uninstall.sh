#!/usr/bin/env bash
# Removes what tools/install.sh put under PREFIX (~/.local unless given), and nothing else: the
# files in its list PREFIX/share/rosette/installed, and the directories it made once they are
# empty. A line of the list outside PREFIX is refused, and the list is then kept.
#
#   tools/uninstall.sh [PREFIX]
set -euo pipefail

if (($# > 1)) || [[ ${1:-} == -* ]]; then
  echo "usage: $0 [PREFIX]" >&2
  exit 2
fi
prefix=$(realpath -m "${1:-$HOME/.local}")
list=$prefix/share/rosette/installed
if [[ ! -f $list ]]; then
  echo "rosette: nothing installed by tools/install.sh under $prefix (no $list)" >&2
  exit 1
fi

refused=0
dirs=()
while IFS= read -r path; do
  [[ -z $path ]] && continue
  if [[ $path != "$prefix"/* || $path == *"/../"* || $path == *"/./"* ]]; then
    echo "rosette: $path is not under $prefix: left as it is" >&2
    refused=1
  elif [[ $path == */ ]]; then
    dirs+=("${path%/}")
  elif [[ $path == "$list" ]]; then
    continue
  elif [[ -e $path || -L $path ]]; then
    rm -f -- "$path"
    echo "removed $path"
  else
    echo "rosette: $path was already gone" >&2
  fi
done <"$list"
if ((refused)); then
  echo "rosette: $list kept, as it names files outside $prefix" >&2
  exit 1
fi
rm -f -- "$list"
# Deepest first, and only when empty: what else was put there since stays.
mapfile -t dirs < <(printf '%s\n' "${dirs[@]}" | sort -r)
for dir in "${dirs[@]}"; do
  [[ -d $dir ]] && rmdir --ignore-fail-on-non-empty -- "$dir"
done
echo "rosette: removed from $prefix"
