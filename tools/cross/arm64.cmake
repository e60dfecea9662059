# The toolchain of a 64-bit ARM build (tools/cross.sh arm64), whose programs ctest
# runs under qemu-user.
set(rosette_debian_arch arm64)
set(rosette_triplet aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
