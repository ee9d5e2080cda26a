# The zip for the Windows build, made by cpack: marlowen-<version>-win64.zip. (The Debian
# package is made by dpkg-buildpackage from debian/.)
set(CPACK_PACKAGE_NAME marlowen)
set(CPACK_PACKAGE_VENDOR "Marlowen maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hands netmail file attaches over to a FidoNet mailer")
set(CPACK_STRIP_FILES ON)
# marlowen.exe, README.txt (CR LF) and the batch file for the Task Scheduler, at the top of the
# zip.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME marlowen-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

include(CPack)
