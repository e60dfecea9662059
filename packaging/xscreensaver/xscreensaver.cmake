# The program as a display module of Debian's xscreensaver: a link to it where xscreensaver
# looks for its modules (/usr/libexec/xscreensaver) and its entry among xscreensaver's settings
# (/usr/share/xscreensaver/config). Installed for the system's prefix only (the package):
# xscreensaver looks nowhere else, and a user's own install names the program in
# ~/.xscreensaver instead (README, rosette(6)). The link follows the program to the directory
# chosen for it when installing; file(INSTALL) puts DESTDIR in front itself.
set(module ${CMAKE_CURRENT_BINARY_DIR}/xscreensaver/rosette)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/xscreensaver)
    file(REMOVE ${module})
    file(CREATE_LINK ../../\${rosette_bindir}/rosette ${module} SYMBOLIC)
    file(INSTALL ${module} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/libexec/xscreensaver\")
    file(INSTALL ${CMAKE_CURRENT_SOURCE_DIR}/xscreensaver/rosette.xml
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/xscreensaver/config\")
  endif()")
