# Run by cpack on the staged files of the Debian package before it is built: gzips the manual
# page and the changelog as Debian expects them (gzip -9n: best compression, no name or time
# stamp, so the package is the same at every build).
file(GLOB_RECURSE marlowen_to_compress
  ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/marlowen.1
  ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/marlowen/changelog)
if(NOT marlowen_to_compress)
  message(FATAL_ERROR "No manual page or changelog in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(file IN LISTS marlowen_to_compress)
  execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
