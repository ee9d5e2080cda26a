# Made by cpack: the zips for the Windows builds, marlowen-<version>-win64.zip (or -win32.zip
# for 32-bit Windows), and the tarballs of the static builds, marlowen-<version>-armv6-static.tar.gz
# and marlowen-<version>-linux-x86_64-static.tar.gz (the name's end is the toolchain's
# MARLOWEN_STATIC_PACKAGE). (The Debian packages are made by dpkg-buildpackage
# from debian/.)
set(CPACK_PACKAGE_NAME marlowen)
set(CPACK_PACKAGE_VENDOR "Marlowen maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hands netmail file attaches over to a FidoNet mailer")
set(CPACK_STRIP_FILES ON)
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
  # bin/, share/man/ and share/doc/ in one folder, to unpack into /usr/local.
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME marlowen-${PROJECT_VERSION}-${MARLOWEN_STATIC_PACKAGE})
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

include(CPack)
