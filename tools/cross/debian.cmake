# Debian's cross compiler for one of its architectures and that architecture's libraries,
# installed beside the machine's own (multiarch), as tools/cross.sh sets them up. Included by
# the architecture's own file, which names it, its GNU triplet and the qemu-user that runs it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${rosette_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${rosette_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${rosette_triplet})
set(PKG_CONFIG_EXECUTABLE ${rosette_triplet}-pkg-config CACHE FILEPATH "pkg-config of the target")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${rosette_debian_arch})
