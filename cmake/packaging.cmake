# Packages made by cpack: a Debian package (marlowen_<version>_amd64.deb) on Linux and, for the
# Windows builds, a zip (marlowen-<version>-win64.zip, or -win32.zip for 32-bit Windows).
set(CPACK_PACKAGE_NAME marlowen)
set(CPACK_PACKAGE_VENDOR "Marlowen maintainers")
set(CPACK_PACKAGE_CONTACT
  "Marlowen maintainers <maintainers@users.noreply.c-seed-c5975421.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hands netmail file attaches over to a FidoNet mailer")
# The extended description of the package, as Debian wants it: lines of at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "marlowen reads the file-attach messages (*.MSG, FTS-0001 stored messages)
that a file robot leaves in a netmail directory, appends one line per
attached file to the destination's entry in a mailer's queue directory, and
marks each message as converted. Once the mailer has sent the files and
emptied the entry, a later run deletes the message and, by suffix, its
attached file.

It is meant for cron and systemd timers: one command line, no configuration
file, and an exit status scripts can test. Examples for systemd, cron and the
Windows Task Scheduler are included.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # marlowen.exe, README.txt and LICENSE.txt (CR LF) and the batch file for the Task
  # Scheduler, at the top of the zip.
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME marlowen-${PROJECT_VERSION}-win32)
  else()
    set(CPACK_PACKAGE_FILE_NAME marlowen-${PROJECT_VERSION}-win64)
  endif()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION mail)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies come from the libraries the binary links (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Debian keeps manual pages and changelogs gzipped; a plain install keeps them as they are.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_staging.cmake)
endif()

include(CPack)
