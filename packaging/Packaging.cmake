# Installing the tool, and its Debian package through CPack's DEB generator:
# the window (wx7140d-bench), the command line (wx7140d), the certificate of
# a verification record (wx7140d-certificate, which wx7140d runs from its own
# folder and users run to print an archived record again), the simulated
# sensor (wx7140d-sim) and its turntable (wx7140d-turntable) in bin, and on
# Linux the menu entry and its icon, the manual pages, the bash completion
# and the package's documents. Included from the top CMakeLists.txt once
# every program target is defined.
include(GNUInstallDirs)

set(WX_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
# The date the manual pages carry: that of this release.
set(WX_RELEASE_DATE 2026-12-31)
set(WX_PACKAGE_MAINTAINER "WX7140D bench tool developers <wx7140d-bench@example.com>"
    CACHE STRING "Maintainer named in the Debian package")

# Folders of the package as Debian wants them (rwxr-xr-x), whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS wx7140d-bench wx7140d wx7140d-certificate wx7140d-sim wx7140d-turntable
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
  set(WX_VERSION ${PROJECT_VERSION})
  set(manual_pages)
  foreach(page wx7140d wx7140d-bench wx7140d-certificate wx7140d-sim wx7140d-turntable)
    configure_file(${WX_PACKAGING_DIR}/man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
    # Compressed as Debian installs them: gzip -9 without a name or time stamp.
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.1.gz
      COMMAND gzip -9nc ${page}.1 > ${page}.1.gz
      DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.1
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/man
      VERBATIM)
    list(APPEND manual_pages ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  endforeach()
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9nc ${WX_PACKAGING_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${WX_PACKAGING_DIR}/debian/changelog
    VERBATIM)
  add_custom_target(manual_pages ALL DEPENDS ${manual_pages} ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

  install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${WX_PACKAGING_DIR}/wx7140d-bench.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${WX_PACKAGING_DIR}/wx7140d-bench.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${WX_PACKAGING_DIR}/completion/wx7140d
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${WX_PACKAGING_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/wx7140d)
endif()

# The package: wx7140d_<version>_<arch>.deb, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wx7140d)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "WX7140D bench tool developers")
set(CPACK_PACKAGE_CONTACT ${WX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bench tool for WX7140D wind-direction sensors (Modbus RTU)")
set(CPACK_PACKAGE_DESCRIPTION [=[
A window for the technician at the bench: poll a WX7140D sensor on a serial
line and read the wind direction, read and set its range coefficient and
bus address, search a shared RS-485 line for sensors, and watch every
request and reply with its meaning, so the window doubles as a protocol
monitor. Its texts are in Simplified Chinese.

A verification run in the window and on the command line: the vane set at
reference angles both ways, the settled readings' errors, the hysteresis
and the verdict, filed as JSON, CSV and a PDF certificate per serial number.

Also wx7140d, a command line for scripted benches (read, watch, the range
coefficient, the address, a scan, a verification; text, JSON or CSV), and
wx7140d-sim, a simulated sensor on a pseudo-terminal with a vane one can
turn (wx7140d-turntable), for demonstrations and training.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${WX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared libraries the programs link (Qt Core, Gui, Widgets, Serial Port,
# the C and C++ libraries), as dpkg-shlibdeps finds them; and what they load
# but do not link: the font the window's Chinese texts are drawn in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-zenhei")
include(CPack)
