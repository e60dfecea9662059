# Run by cpack before packing (CPACK_PRE_BUILD_SCRIPTS). Without dpkg-shlibdeps cpack says one
# line and makes a package whose Depends lacks every library the program links.
find_program(shlibdeps dpkg-shlibdeps NO_CACHE NO_CMAKE_SYSTEM_PATH)
if(NOT shlibdeps)
  message(FATAL_ERROR "dpkg-shlibdeps is not on the PATH (Debian package dpkg-dev): without it "
                      "the package's Depends would name none of the libraries; no package made")
endif()
