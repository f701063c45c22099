# Installation and the two Debian packages (cpack -G DEB, or scripts/package.sh):
#
#   quorix-client  QuorixDP, LMVUpdate and their installation data in /usr/lib/quorix; the
#                  launcher /usr/bin/quorix-client, which gives each user a folder of his or her
#                  own; the menu entry and icon; the computer's default server in /etc/quorix.
#   quorix-server  quorix-server and quorix-admin in /usr/bin; the systemd service running as the
#                  system user "quorix" with its data in /var/lib/quorix; /etc/default/quorix-server.
#
# Library dependencies are found by dpkg-shlibdeps; what is loaded at run time (Qt's database
# drivers, fonts, the sound back end) is named below.
include(GNUInstallDirs)

set(QUORIX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(QUORIX_CLIENT_DIR lib/quorix)

# The menu icon: the PNG images of the application icon in the style library.
add_executable(quorix-icopng ${QUORIX_PACKAGING_DIR}/icopng.cpp)
set_target_properties(quorix-icopng PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
quorix_setup_target(quorix-icopng)
set(QUORIX_ICON_SOURCE ${CMAKE_BINARY_DIR}/assets/style/DPStyle/ICON/AppIcon.ico)
set(QUORIX_ICON_DIR ${CMAKE_BINARY_DIR}/packaging/icons)
add_custom_command(
  OUTPUT ${QUORIX_ICON_DIR}/256x256/apps/quorix.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUORIX_ICON_DIR}
  COMMAND quorix-icopng ${QUORIX_ICON_SOURCE} ${QUORIX_ICON_DIR} quorix
  # The icon is written by the quorix-assets target in another folder, which Ninja cannot see as
  # a file rule: depend on the target, not on the file.
  DEPENDS quorix-icopng quorix-assets
  COMMENT "Writing the menu icon"
  VERBATIM)
add_custom_target(quorix-menu-icon ALL DEPENDS ${QUORIX_ICON_DIR}/256x256/apps/quorix.png)

# quorix-client
install(TARGETS QuorixDP LMVUpdate RUNTIME DESTINATION ${QUORIX_CLIENT_DIR} COMPONENT client)
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Chinese.dll DESTINATION ${QUORIX_CLIENT_DIR} COMPONENT client)
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Styles/DPStyle.rcc ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Styles/QuorixStyle.rcc
  DESTINATION ${QUORIX_CLIENT_DIR}/Styles COMPONENT client)
install(PROGRAMS ${QUORIX_PACKAGING_DIR}/quorix-client DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
install(FILES ${QUORIX_PACKAGING_DIR}/quorix-client.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT client)
install(DIRECTORY ${QUORIX_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT client)
install(FILES ${QUORIX_PACKAGING_DIR}/QuorixUser.ini DESTINATION /etc/quorix COMPONENT client)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorix-client COMPONENT client)

# quorix-server
install(TARGETS quorix-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(PROGRAMS ${QUORIX_PACKAGING_DIR}/quorix-admin DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES ${QUORIX_PACKAGING_DIR}/quorix-server.service DESTINATION /lib/systemd/system COMPONENT server)
install(FILES ${QUORIX_PACKAGING_DIR}/quorix-server.default DESTINATION /etc/default RENAME quorix-server
  COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/server.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorix-server COMPONENT server)

# The packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorix)
set(CPACK_PACKAGE_VENDOR "${QUORIX_COMPANY}")
set(CPACK_PACKAGE_VERSION "${QUORIX_FILE_VERSION}")
set(CPACK_PACKAGE_CONTACT "${QUORIX_COMPANY} <packages@quorix.invalid>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorix.invalid/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME quorix-client)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION education)
# The board's Chinese texts and emoji; the local outbox (SQLite); the roll-call music (MP3
# through GStreamer).
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "fonts-noto-cjk, fonts-noto-color-emoji, libqt6sql6-sqlite")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS
  "fonts-arphic-uming, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, qt6-image-formats-plugins")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "Quorix classroom client
The teacher's program for the classroom computer: the class as a board of student tiles,
praise and needs-improvement points for students, groups and the whole class, attendance,
class and personal reports, roll call and timer. It signs in to a quorix-server; the
computer's default server is set in /etc/quorix/QuorixUser.ini. Includes the updater LMVUpdate.")
set(CPACK_DEBIAN_CLIENT_PACKAGE_CONTROL_EXTRA ${QUORIX_PACKAGING_DIR}/client/conffiles)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME quorix-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite")
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "libqt6sql6-psql")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "postgresql-client")
set(CPACK_COMPONENT_SERVER_DESCRIPTION "Quorix application server
Holds a school's data for the Quorix classroom clients: sign-in, classes and students,
evaluation and attendance records, score totals, and the update service. Runs as the
systemd service quorix-server under its own system user, with an embedded SQLite database
in /var/lib/quorix or a PostgreSQL database. quorix-admin runs its commands (init, users,
classes, student import, demo school, backup, restore).")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${QUORIX_PACKAGING_DIR}/server/postinst ${QUORIX_PACKAGING_DIR}/server/prerm
  ${QUORIX_PACKAGING_DIR}/server/postrm ${QUORIX_PACKAGING_DIR}/server/conffiles)

include(CPack)
