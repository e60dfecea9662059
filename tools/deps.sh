#!/usr/bin/env bash
# Installs the Debian packages that are missing, and only those; sourced by ./run and ./test.
# With everything in place it asks dpkg once and never touches apt.

# What the program's own build needs, and its GL drivers to run with: all that ./run installs.
ROSETTE_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libepoxy-dev libx11-dev libxrandr-dev libwayland-dev wayland-protocols
  libgl1-mesa-dri libglx-mesa0 libegl-mesa0
)
# The build of the tests (ROSETTE_TESTS), with the screen capture of tools/screenshot.sh, and
# of the benchmarks (ROSETTE_BENCH).
ROSETTE_TEST_BUILD_PACKAGES=(libgtest-dev libgmock-dev libpng-dev libxtst-dev libxfixes-dev)
ROSETTE_BENCH_BUILD_PACKAGES=(libbenchmark-dev)
# What the tests need beyond the build: a virtual X server, window managers (openbox, and icewm,
# which takes _NET_WM_FULLSCREEN_MONITORS), input tools, xrandr and xhost; Wayland compositors
# (weston with its demo clients; sway and cage on wlroots) with Xwayland, grim for their
# screens, wtype for their keys, and dbus-launch for the bare-session test (it is what would start a bus daemon there); for the Debian package,
# cpack's helpers (file, dpkg-shlibdeps) and the checkers (xmllint for the settings entry);
# xscreensaver, which runs the program as its display module.
ROSETTE_TEST_PACKAGES=(
  xvfb openbox icewm xdotool x11-utils x11-xserver-utils strace xauth
  weston sway cage grim wtype xwayland dbus-x11
  dpkg-dev file desktop-file-utils lintian man-db libxml2-utils
  xscreensaver
)

# Cross builds (tools/cross.sh ARCH): Debian's cross compiler, the libraries of the build above
# for ARCH, installed beside the machine's own, and cpack's helpers for the package. With the
# tests, the libraries of their build too, qemu-user to run them, Mesa's drivers of ARCH for the
# emulated runs, and lintian for the package's check.
rosette_cross_packages() {
  local arch=$1 tests=${2:-}
  local tools=("crossbuild-essential-$arch" dpkg-dev file)
  local libraries=(libsdl2-dev libepoxy-dev libx11-dev libxrandr-dev libwayland-dev)
  if [[ -n $tests ]]; then
    tools+=(qemu-user-static lintian)
    libraries+=(libgtest-dev libgmock-dev libpng-dev libxtst-dev libxfixes-dev libxext-dev
      libbenchmark-dev libgl1-mesa-dri libglx-mesa0 libegl-mesa0)
  fi
  printf '%s\n' "${tools[@]}"
  printf "%s:$arch\n" "${libraries[@]}"
}

# Names may carry an architecture (libsdl2-dev:arm64); without one any architecture counts.
rosette_missing_packages() {
  local -A installed=()
  local name arch status
  while read -r name arch status; do
    [[ $status == ii* ]] && installed[$name]=1 && installed[$name:$arch]=1
  done < <(dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Abbrev}\n' "$@" 2>/dev/null)
  for name in "$@"; do
    [[ -n ${installed[$name]:-} ]] || printf '%s\n' "$name"
  done
}

rosette_ensure_packages() {
  local missing
  mapfile -t missing < <(rosette_missing_packages "$@")
  ((${#missing[@]} == 0)) && return 0

  local apt=(apt-get install -y --no-install-recommends "${missing[@]}")
  local sudo=()
  if ((EUID != 0)); then
    if command -v sudo >/dev/null 2>&1 && { [[ -t 0 ]] || sudo -n true 2>/dev/null; }; then
      sudo=(sudo)
    else
      echo "rosette: these Debian packages are missing: ${missing[*]}" >&2
      echo "rosette: install them as root with:" >&2
      echo "  apt-get update && ${apt[*]}" >&2
      return 1
    fi
  fi
  echo "rosette: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # Another architecture's libraries must be of the same version as the machine's own: apt
  # may want to upgrade those, which is fine, but never to remove one of them.
  local removed
  if "${sudo[@]}" apt-get update -qq &&
    removed=$(apt-get -s "${apt[@]:1}" | sed -n 's/^Remv \([^ ]*\).*/\1/p') &&
    [[ -z $removed ]] && "${sudo[@]}" "${apt[@]}"; then
    return 0
  fi
  [[ -n ${removed:-} ]] && echo "rosette: installing them would remove" $removed >&2
  echo "rosette: cannot install ${missing[*]}; as root: apt-get update && ${apt[*]}" >&2
  return 1
}

# Another architecture's packages (a cross build's) are found only once dpkg knows it.
rosette_ensure_architecture() {
  local arch=$1
  [[ $arch == "$(dpkg --print-architecture)" ]] && return 0
  dpkg --print-foreign-architectures | grep -qx "$arch" && return 0
  local sudo=()
  if ((EUID != 0)); then
    if command -v sudo >/dev/null 2>&1 && { [[ -t 0 ]] || sudo -n true 2>/dev/null; }; then
      sudo=(sudo)
    else
      echo "rosette: dpkg does not know the architecture $arch; as root: dpkg --add-architecture $arch" >&2
      return 1
    fi
  fi
  echo "rosette: adding the architecture $arch to dpkg's" >&2
  "${sudo[@]}" dpkg --add-architecture "$arch"
}

# Compositors and screen savers that refuse to run as root (sway, xscreensaver) are started by
# the tests as this unprivileged account when the tests run as root; it is made once, with no
# password and no login shell. Run as any other user, the tests use that user instead.
ROSETTE_TEST_USER=rosette-test

rosette_ensure_test_user() {
  ((EUID == 0)) || return 0
  id -u "$ROSETTE_TEST_USER" >/dev/null 2>&1 && return 0
  echo "rosette: adding the unprivileged account $ROSETTE_TEST_USER for the compositor tests" >&2
  useradd --system --create-home --home-dir "/var/lib/$ROSETTE_TEST_USER" \
    --shell /usr/sbin/nologin "$ROSETTE_TEST_USER"
}
