# Installation and packages (cpack, or `cmake --build build --target package`).
# On Linux: a Debian package with the executable, its .desktop entry, the icon in the hicolor
# sizes, the AppStream metainfo, and the copyright and changelog Debian expects. The macOS
# bundle and the Windows installer are described for those platforms and built there.
include(GNUInstallDirs)

set(QUENLARK_APP_ID com.quenlark.desktop)
set(QUENLARK_HOMEPAGE "https://quenlark.com")
set(QUENLARK_MAINTAINER "The Quenlark developers <releases@quenlark.com>")
# The day this version was released; moves with project(VERSION) at each release.
set(QUENLARK_RELEASE_DATE 2026-12-14)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS quenlark
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  BUNDLE DESTINATION .)
# The terminal's front end, beside the window's executable.
install(TARGETS quenlark_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(linux_dir ${QUENLARK_ROOT}/packaging/linux)
  set(staged ${CMAKE_BINARY_DIR}/packaging)

  # The icon in every hicolor size, scaled from icons/icon.png by a small Qt program.
  find_package(Qt6 6.4 REQUIRED COMPONENTS Gui)
  add_executable(quenlark_hicolor_icons ${linux_dir}/hicolor_icons.cpp)
  target_link_libraries(quenlark_hicolor_icons PRIVATE Qt6::Gui)
  set(icon_sizes 16 22 24 32 48 64 128 256 512)
  set(icon_files)
  foreach(size IN LISTS icon_sizes)
    list(APPEND icon_files ${staged}/icons/${size}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${icon_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}/icons
    COMMAND quenlark_hicolor_icons ${QUENLARK_ROOT}/icons/icon.png ${staged}/icons
    DEPENDS quenlark_hicolor_icons ${QUENLARK_ROOT}/icons/icon.png
    COMMENT "Scaling the icon for the hicolor theme"
    VERBATIM)
  add_custom_target(quenlark_package_icons ALL DEPENDS ${icon_files})
  foreach(size IN LISTS icon_sizes)
    install(FILES ${staged}/icons/${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME ${QUENLARK_APP_ID}.png)
  endforeach()

  install(FILES ${linux_dir}/${QUENLARK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${linux_dir}/${QUENLARK_APP_ID}.metainfo.xml.in
    ${staged}/${QUENLARK_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${staged}/${QUENLARK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # Debian's documentation: the copyright file and a changelog compressed as policy asks.
  execute_process(COMMAND date -u -R -d "${QUENLARK_RELEASE_DATE} 12:00:00"
    OUTPUT_VARIABLE QUENLARK_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
  configure_file(${linux_dir}/changelog.in ${staged}/changelog @ONLY)
  add_custom_command(
    OUTPUT ${staged}/changelog.gz
    COMMAND gzip -9 -n -c ${staged}/changelog > ${staged}/changelog.gz
    DEPENDS ${staged}/changelog
    VERBATIM)
  add_custom_command(
    OUTPUT ${staged}/quenlark.1.gz
    COMMAND gzip -9 -n -c ${linux_dir}/quenlark.1 > ${staged}/quenlark.1.gz
    DEPENDS ${linux_dir}/quenlark.1
    VERBATIM)
  add_custom_command(
    OUTPUT ${staged}/quenlark-cli.1.gz
    COMMAND gzip -9 -n -c ${QUENLARK_ROOT}/cli/quenlark-cli.1 > ${staged}/quenlark-cli.1.gz
    DEPENDS ${QUENLARK_ROOT}/cli/quenlark-cli.1
    VERBATIM)
  add_custom_target(quenlark_package_docs ALL
    DEPENDS ${staged}/changelog.gz ${staged}/quenlark.1.gz ${staged}/quenlark-cli.1.gz)
  install(FILES ${linux_dir}/copyright ${staged}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quenlark)
  install(FILES ${staged}/quenlark.1.gz ${staged}/quenlark-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${QUENLARK_ROOT}/cli/quenlark-cli.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quenlark-cli)
endif()

set(CPACK_PACKAGE_NAME quenlark)
set(CPACK_PACKAGE_VENDOR "Quenlark")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Debian's synopsis style: no leading article, no full stop.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scrum sprint planner and task time tracker")
set(CPACK_PACKAGE_CONTACT "${QUENLARK_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QUENLARK_HOMEPAGE}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Quenlark)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quenlark_<version>_<arch>.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The extended description; CPack puts the summary above it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quenlark is a scrum development app. It plans sprints as ordered lists of
tasks with sub-tasks and estimates, tracks the time spent on one task at a
time, reports it per task over a range of days, reminds you to start and stop
tracking, and creates a sprint from rows copied from a spreadsheet.")
  # Libraries are found by dpkg-shlibdeps from what the executable links against. The update
  # check hands its package to the desktop through xdg-open, a program and not a library.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
elseif(APPLE)
  set(CPACK_GENERATOR DragNDrop)
elseif(WIN32)
  set(CPACK_GENERATOR NSIS)
  set(CPACK_NSIS_DISPLAY_NAME Quenlark)
  set(CPACK_NSIS_PACKAGE_NAME Quenlark)
  set(CPACK_PACKAGE_EXECUTABLES quenlark Quenlark)
endif()

include(CPack)
