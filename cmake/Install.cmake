# Installation layout and the Debian package (scripts/package builds it with CPack).
include(GNUInstallDirs)

foreach(program orvx orvx-cli orvx-camsim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(ORVX_APP_ID io.github.orvx.Orvx)
install(FILES packaging/${ORVX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${ORVX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/README.Debian DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The udev rule that opens the camera buttons' input nodes to the logged-in user. udev reads
# /usr/lib/udev/rules.d whatever the library folder (a multiarch "lib/<triplet>").
install(FILES packaging/70-orvx-camera-button.rules DESTINATION lib/udev/rules.d)

# Application icons: the skin's icon set, one PNG per size plus the scalable source.
foreach(size 16 32 48 64 128 256)
  set(icon ${PROJECT_SOURCE_DIR}/skin/icons/orvx-${size}.png)
  if(EXISTS ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${ORVX_APP_ID}.png)
  endif()
endforeach()
if(EXISTS ${PROJECT_SOURCE_DIR}/skin/icons/orvx.svg)
  install(FILES ${PROJECT_SOURCE_DIR}/skin/icons/orvx.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${ORVX_APP_ID}.svg)
endif()

# Licence and Debian changelog (a native package's changelog.gz) beside README.Debian.
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(ORVX_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${ORVX_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${ORVX_CHANGELOG_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(orvx-changelog ALL DEPENDS ${ORVX_CHANGELOG_GZ})
install(FILES ${ORVX_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Man pages, made from each program's own --help text so the two never disagree, and
# compressed as Debian wants them. orvx answers --help before it opens a window, so this works
# without a display.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(ORVX_MAN_NAMES_orvx "viewer for handheld inspection cameras (USB and WiFi)")
  set(ORVX_MAN_NAMES_orvx-cli "command-line access to ORVX inspection cameras and recordings")
  set(ORVX_MAN_NAMES_orvx-camsim "simulated WiFi inspection camera on loopback")
  set(ORVX_MAN_PAGES)
  foreach(program orvx orvx-cli orvx-camsim)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
              ${HELP2MAN} --no-info --no-discard-stderr --section=1
              --version-string=${PROJECT_VERSION} --name=${ORVX_MAN_NAMES_${program}}
              --output=${page} $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${page}
      DEPENDS ${program}
      COMMENT "Generating the ${program} man page"
      VERBATIM)
    list(APPEND ORVX_MAN_PAGES ${page}.gz)
  endforeach()
  add_custom_target(orvx-man ALL DEPENDS ${ORVX_MAN_PAGES})
  install(FILES ${ORVX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvx)
set(CPACK_PACKAGE_VENDOR "ORVX Project")
set(CPACK_PACKAGE_CONTACT "ORVX Project <maintainers@orvx.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for USB and WiFi inspection cameras")
# The long description under the summary; CPack puts the summary first. Lines of at most 80
# columns (lintian's limit).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ORVX shows the live picture of handheld inspection cameras (endoscopes,
borescopes) connected over USB or through the camera's own WiFi network. It
takes still pictures, records AVI videos that common players open, changes
formats and resolutions and gives WiFi cameras a new network name and
password, in Chinese or English. orvx --demo shows a built-in camera
simulator for trying it without a camera.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/orvx/orvx)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What runs: GStreamer's camera source and JPEG elements, and a font with Chinese glyphs.
# Nothing uses ffmpeg at run time (the tests use ffprobe), so it is not recommended.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-wqy-microhei")
# Qt's own dialogs in Chinese; native Wayland windows.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
set(CPACK_STRIP_FILES ON)
include(CPack)
