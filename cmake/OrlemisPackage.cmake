# Installing the program and packaging it as a Debian package.
#
# The program finds everything it is given in one folder, its own: the executable's folder.
# So the executables, the help page, the demo page and the start screen's pictures go
# together into one program folder (<prefix>/lib/talvene-orlemis), and the rest of the
# system finds the program through a starter in <prefix>/bin, the desktop entry, the icons
# and the AppStream metainfo under <prefix>/share. Every destination is relative to the
# prefix and the starter finds the program folder relative to itself, so
# `cmake --install build --prefix DIR` lays out a complete tree anywhere (the package is
# that tree with the prefix /usr).

include(GNUInstallDirs)

set(ORLEMIS_APP_ID "org.talvene.Orlemis")
set(ORLEMIS_INSTALL_PROGRAMDIR "lib/talvene-orlemis" CACHE STRING
    "The program folder, relative to the install prefix")
# The date of the release named by the project's version; change both together.
set(ORLEMIS_RELEASE_DATE "2026-12-12")

if(IS_ABSOLUTE "${ORLEMIS_INSTALL_PROGRAMDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  message(FATAL_ERROR "ORLEMIS_INSTALL_PROGRAMDIR and CMAKE_INSTALL_BINDIR must be relative to the prefix")
endif()
file(RELATIVE_PATH ORLEMIS_PROGRAM_DIR_FROM_BIN
     "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${ORLEMIS_INSTALL_PROGRAMDIR}")

set(pkg_src "${PROJECT_SOURCE_DIR}/packaging")
set(pkg_out "${PROJECT_BINARY_DIR}/packaging")

# The program folder.
install(TARGETS orlemis orlemis-makestore RUNTIME DESTINATION "${ORLEMIS_INSTALL_PROGRAMDIR}")
if(TARGET orlemis-window)
  install(TARGETS orlemis-window RUNTIME DESTINATION "${ORLEMIS_INSTALL_PROGRAMDIR}")
endif()
install(FILES "${PROJECT_SOURCE_DIR}/resources/store/Help.htm"
        DESTINATION "${ORLEMIS_INSTALL_PROGRAMDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/resources/store/demo/index.htm"
        DESTINATION "${ORLEMIS_INSTALL_PROGRAMDIR}/demo")
# The start screen draws its built-in pictures without these files, but its demo button
# opens the demo page only when index-logo2.jpg is in the folder; the three files are the
# built-in pictures, for a complete folder that can be changed picture by picture.
install(FILES "${PROJECT_SOURCE_DIR}/resources/frmini-background.jpg"
        DESTINATION "${ORLEMIS_INSTALL_PROGRAMDIR}" RENAME index.jpg)
install(FILES "${PROJECT_SOURCE_DIR}/resources/cmdquery.jpg"
        DESTINATION "${ORLEMIS_INSTALL_PROGRAMDIR}" RENAME index-logo1.jpg)
install(FILES "${PROJECT_SOURCE_DIR}/resources/cmdset.jpg"
        DESTINATION "${ORLEMIS_INSTALL_PROGRAMDIR}" RENAME index-logo2.jpg)

# The commands on the PATH: the starter, and the store tool as a relative symbolic link
# (made here and installed as a link).
configure_file("${pkg_src}/talvene-orlemis.in" "${pkg_out}/talvene-orlemis" @ONLY)
install(PROGRAMS "${pkg_out}/talvene-orlemis" DESTINATION "${CMAKE_INSTALL_BINDIR}")
file(CREATE_LINK "${ORLEMIS_PROGRAM_DIR_FROM_BIN}/orlemis-makestore"
     "${pkg_out}/orlemis-makestore" SYMBOLIC)
install(FILES "${pkg_out}/orlemis-makestore" DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The desktop: menu entry, icons, metainfo.
install(FILES "${pkg_src}/${ORLEMIS_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
foreach(size 48 64 128 256)
  install(FILES "${PROJECT_SOURCE_DIR}/resources/icons/hicolor/${size}x${size}/apps/orlemis.png"
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps"
          RENAME "${ORLEMIS_APP_ID}.png")
endforeach()
configure_file("${pkg_src}/${ORLEMIS_APP_ID}.metainfo.xml" "${pkg_out}/${ORLEMIS_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${pkg_out}/${ORLEMIS_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/metainfo")

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "talvene-orlemis")
set(CPACK_PACKAGE_VENDOR "Talvene")
set(CPACK_PACKAGE_CONTACT "Talvene Orlemis maintainers <maintainers@talvene.invalid>" CACHE STRING
    "The package's maintainer, name and mail address")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-text keyword search over classical Chinese-medicine texts")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Talvene Orlemis searches a library of classical Chinese-medicine texts in
Traditional Chinese: type keywords, see the matching records newest first, and
read a record with every keyword in red. It reads content stores made on
Windows (an Access jst.mdb with its documents) as they are; orlemis-makestore
makes a store of one's own HTML documents.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "text")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The libraries the executables link come from dpkg-shlibdeps (dpkg-dev); what is loaded
# at run time without being linked is listed here: SQLite and mdbtools, which the store
# readers open at their first use (src/search/store/ondemandlibraries.cpp), a Traditional
# Chinese font with a Ming face for the documents, and an input method to type the queries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsqlite3-0, libmdb3, fonts-noto-cjk | fonts-arphic-uming, fcitx5-frontend-qt6 | ibus")
# xdg-open starts the web browser for the demo page; the Wayland platform plugin lets the
# program run on a Wayland desktop without XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
include(CPack)
