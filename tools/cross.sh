#!/usr/bin/env bash
# Builds rosette for another of Debian's architectures (arm64: 64-bit ARM, a Raspberry Pi 3 or
# later on its 64-bit system; armhf: 32-bit ARM with hardware floating point) with Debian's
# cross compiler and that architecture's libraries: build-ARCH/rosette and its Debian package
# build-ARCH/package/rosette_VERSION_ARCH.deb. Installs what is missing first, as ./run does.
# With --tests it builds the unit tests too, which ctest runs under qemu-user:
#   ctest --test-dir build-ARCH -L unit
# Under CI=true (as ./test's ci preset) warnings are errors, as on the build machine.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: tools/cross.sh [--tests] arm64|armhf" >&2
  exit 2
}
tests=""
[[ ${1:-} == --tests ]] && tests=tests && shift
(($# == 1)) || usage
arch=$1
[[ -f tools/cross/$arch.cmake ]] || usage

source tools/deps.sh
rosette_ensure_architecture "$arch"
mapfile -t packages < <(rosette_cross_packages "$arch" "$tests")
rosette_ensure_packages "${ROSETTE_BUILD_PACKAGES[@]}" "${packages[@]}"

build=build-$arch
# The tests (and the benchmarks, for their unit tests) are configured only when asked, and
# built through the unit_tests target: cpack builds everything else.
# The toolchain file is read when the build directory is made; later runs keep it.
toolchain=()
[[ -f $build/CMakeCache.txt ]] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="tools/cross/$arch.cmake")
on=$([[ -n $tests ]] && echo ON || echo OFF)
cmake -S . -B "$build" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DROSETTE_TESTS="$on" -DROSETTE_BENCH="$on" \
  -DROSETTE_WERROR="$([[ ${CI:-} == true ]] && echo ON || echo OFF)" >/dev/null
cmake --build "$build" --target all ${tests:+unit_tests}
# From nothing: an old package must not pass for a new one. dpkg-shlibdeps takes the
# architecture of the libraries to look up from the program's ELF header.
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" >/dev/null
debs=("$build"/package/rosette_*_"$arch".deb)
[[ -f ${debs[0]} ]] || {
  echo "rosette: cpack made no rosette_VERSION_$arch.deb in $build/package" >&2
  exit 1
}
echo "rosette: $build/rosette and ${debs[0]}" >&2
