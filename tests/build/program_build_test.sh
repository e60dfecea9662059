#!/usr/bin/env bash
# Builds the program alone as ./run does (the release preset and its defaults) in a fresh
# directory, with the test and benchmark libraries hidden from CMake, and checks that every
# header and library the build used comes from a package that ./run installs
# (ROSETTE_BUILD_PACKAGES in tools/deps.sh, or what those depend on).
#
#   program_build_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build

# What the tests and benchmarks find with find_package must not be found here; a program
# that asks for one of them stops its configure.
hidden=()
for package in GTest PNG benchmark; do hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON"); done
if ! (cd "$source_dir" && cmake --preset release -B "$build" "${hidden[@]}") >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  fail "the program alone does not configure without the test and benchmark libraries"
fi
cmake --build "$build" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; fail "the program alone does not build"; }
[[ -x $build/rosette ]] || fail "the build made no rosette"
for dir in tests bench; do
  [[ ! -e $build/$dir ]] || fail "the program's build configured $dir/ too"
done

# The packages ./run installs and, through Depends and Pre-Depends, everything they bring.
source "$source_dir/tools/deps.sh"
declare -A provider=() wanted=()
while read -r name provides; do
  provider[$name]=$name
  IFS=, read -ra virtual <<<"$provides"
  for v in "${virtual[@]}"; do
    v=${v%%(*}
    v=${v// /}
    [[ -n $v && -z ${provider[$v]:-} ]] && provider[$v]=$name
  done
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Provides}\n' | awk '$1 == "ii" { $1 = ""; print }')
queue=("${ROSETTE_BUILD_PACKAGES[@]}")
while ((${#queue[@]})); do
  name=${queue[0]}
  queue=("${queue[@]:1}")
  name=${provider[$name]:-}
  [[ -z $name || -n ${wanted[$name]:-} ]] && continue
  wanted[$name]=1
  depends=$(dpkg-query -W -f='${Depends}, ${Pre-Depends}' "$name")
  IFS=',|' read -ra alternatives <<<"$depends"
  for dependency in "${alternatives[@]}"; do
    dependency=${dependency%%(*}
    dependency=${dependency// /}
    dependency=${dependency%%:*}
    [[ -n $dependency ]] && queue+=("$dependency")
  done
done
for name in "${ROSETTE_BUILD_PACKAGES[@]}"; do
  [[ -n ${wanted[$name]:-} ]] || fail "$name (ROSETTE_BUILD_PACKAGES) is not installed"
done

# Every header the compiler read (ninja's record of them), and every library on the link line.
ninja -C "$build" -t deps | awk '/^    / { print $1 }' | sort -u >"$work/headers"
[[ -s $work/headers ]] || fail "ninja recorded no headers"
link=$(ninja -C "$build" -t commands rosette | tail -1)
for word in $link; do
  case $word in
    /*.so | /*.a) echo "$word" ;;
    -l*) g++ -print-file-name="lib${word#-l}.so" ;;
  esac
done >"$work/libraries"
grep -c . "$work/libraries" >/dev/null || fail "no library on the link line: $link"
# ninja's paths are relative to the build directory where ccache's base directory applies.
source_dir=$(realpath "$source_dir")
files=()
while read -r file; do
  [[ $file == "$source_dir"/* || $file == "$build"/* ]] || files+=("$file")
done < <(cd "$build" && cat "$work/headers" "$work/libraries" | xargs -d '\n' realpath -m | sort -u)

# dpkg -S names the owner by the path as the package installed it; /usr/lib and /lib are one
# directory on Debian 12, so a file is looked up under both spellings. One call for them all.
declare -A owners=()
for file in "${files[@]}"; do
  owners[$file]=
  [[ $file == /usr/lib/* ]] && owners[${file#/usr}]=
done
while IFS= read -r line; do
  [[ $line == *": /"* ]] || continue
  owners[${line#*: }]+="${line%%: *}, "
done < <(dpkg -S "${!owners[@]}" 2>/dev/null || true)
foreign=()
for file in "${files[@]}"; do
  names="${owners[$file]}${owners[${file#/usr}]:-}"
  [[ -n $names ]] || fail "$file belongs to no package"
  ok=
  IFS=', ' read -ra list <<<"$names"
  for owner in "${list[@]}"; do
    [[ -n ${wanted[${owner%%:*}]:-} ]] && ok=1
  done
  [[ -n $ok ]] || foreign+=("$file ($names)")
done
if ((${#foreign[@]})); then
  printf '  %s\n' "${foreign[@]}" >&2
  fail "the program's build uses files of packages that ./run does not install"
fi
echo "program alone: ${#files[@]} headers and libraries, all from the packages ./run installs"
