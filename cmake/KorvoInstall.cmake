# Installation and the Debian package. The application and korvo-render go to
# bin/, the web view helper to libexec/korvo/ where the installed application
# looks for it (each plug-in bundle carries its own copy), the bundles to
# lib/lv2/ and lib/vst3/. A per-user install, one whose prefix lies inside the
# home folder (for example ~/.local), puts the bundles in ~/.lv2 and ~/.vst3,
# where hosts look for a user's plug-ins.
include(GNUInstallDirs)

install(PROGRAMS ${KORVO_ARTEFACTS}/Standalone/Korvo $<TARGET_FILE:korvo-render>
    DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS $<TARGET_FILE:korvo-webview> DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/korvo)

# Decided when installing, since the prefix may be given only then
# (cmake --install build --prefix ~/.local). A staged install (DESTDIR, the
# package) is never a per-user one.
install(CODE [[
    set(KORVO_LV2_DIR "lib/lv2")
    set(KORVO_VST3_DIR "lib/vst3")
    get_filename_component(korvo_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
    get_filename_component(korvo_home "$ENV{HOME}" ABSOLUTE)
    if(NOT "$ENV{HOME}" STREQUAL "" AND "$ENV{DESTDIR}" STREQUAL "" AND NOT korvo_home STREQUAL "/"
       AND korvo_prefix MATCHES "^${korvo_home}(/|$)")
        file(RELATIVE_PATH KORVO_LV2_DIR "${korvo_prefix}" "${korvo_home}/.lv2")
        file(RELATIVE_PATH KORVO_VST3_DIR "${korvo_prefix}" "${korvo_home}/.vst3")
    endif()
]])
install(DIRECTORY ${KORVO_ARTEFACTS}/LV2/Korvo.lv2 DESTINATION "\${KORVO_LV2_DIR}" USE_SOURCE_PERMISSIONS)
install(DIRECTORY ${KORVO_ARTEFACTS}/VST3/Korvo.vst3 DESTINATION "\${KORVO_VST3_DIR}" USE_SOURCE_PERMISSIONS)

set(KORVO_INSTALL_FILES ${PROJECT_SOURCE_DIR}/resources/install)
install(FILES ${KORVO_INSTALL_FILES}/korvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    RENAME com.haldenworks.korvo.desktop)
install(FILES ${KORVO_INSTALL_FILES}/korvo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${KORVO_INSTALL_FILES}/korvo-render.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KORVO_INSTALL_FILES}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvo)

# cpack -G DEB in the build folder: korvo_1.4.7_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvo)
set(CPACK_PACKAGE_VENDOR "Halden Works")
set(CPACK_PACKAGE_CONTACT "Halden Works <korvo@haldenworks.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "synthesised analogue-style drum machine")
set(CPACK_PACKAGE_DESCRIPTION
    "Sixteen synthesised drum voices played by a step sequencer, MIDI and pads, through a channel strip per voice into a master bus with reverb and a tempo-synced delay. A desktop application, LV2 and VST3 plug-ins, and korvo-render for loops on the command line.")
set(CPACK_RESOURCE_FILE_LICENSE ${KORVO_INSTALL_FILES}/copyright)
# Staged with DESTDIR under the prefix /usr, so the install never mistakes
# the staging folder for a per-user prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://haldenworks.com/korvo")
# Dependencies from what the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
