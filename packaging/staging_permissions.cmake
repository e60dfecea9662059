# Run by cpack between staging and packing (CPACK_PRE_BUILD_SCRIPTS). cpack makes the
# directories of its staging tree with the umask of whoever runs it, whatever
# CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS says; a package's directories are 0755.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
         WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
