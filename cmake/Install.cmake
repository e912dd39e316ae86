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

# The man page of orvx-cli is made from its own --help text, so the two never disagree.
find_program(HELP2MAN help2man)
if(HELP2MAN AND TARGET orvx-cli)
  set(ORVX_MAN_PAGE ${PROJECT_BINARY_DIR}/orvx-cli.1)
  add_custom_command(
    OUTPUT ${ORVX_MAN_PAGE}
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
            --name="command-line access to ORVX inspection cameras and recordings"
            --output=${ORVX_MAN_PAGE} $<TARGET_FILE:orvx-cli>
    DEPENDS orvx-cli
    COMMENT "Generating the orvx-cli man page")
  add_custom_target(orvx-cli-man ALL DEPENDS ${ORVX_MAN_PAGE})
  install(FILES ${ORVX_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvx)
set(CPACK_PACKAGE_VENDOR "ORVX Project")
set(CPACK_PACKAGE_CONTACT "ORVX Project <maintainers@orvx.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer for USB and WiFi inspection cameras")
set(CPACK_PACKAGE_DESCRIPTION
    "ORVX shows the live picture of handheld inspection cameras (endoscopes) connected over USB or\nthrough the camera's WiFi, takes still pictures, records AVI videos, changes formats and\nresolutions and gives WiFi cameras a new network name and password.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
set(CPACK_STRIP_FILES ON)
include(CPack)
