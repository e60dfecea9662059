# The toolchain of a 32-bit ARM build (tools/cross.sh armhf), whose programs ctest
# runs under qemu-user.
set(rosette_debian_arch armhf)
set(rosette_triplet arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
