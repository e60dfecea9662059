# Run by cpack before packing (CPACK_PRE_BUILD_SCRIPTS). dpkg-shlibdeps would ask only for the
# oldest SDL whose symbols the program links (2.0.12); the build asks for the SDL whose
# behaviour it relies on, and the package says the same. cpack runs dpkg-shlibdeps in the staging
# tree, which reads debian/shlibs.local there, and takes debian/ away again before packing.
file(WRITE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/debian/shlibs.local"
     "libSDL2-2.0 0 libsdl2-2.0-0 (>= ${CPACK_ROSETTE_SDL_MINIMUM})\n")
