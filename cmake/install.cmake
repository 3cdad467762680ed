# Installation and the Debian package, Linux only (included from the top
# level when the target is not Windows).
#
#   <prefix>/libexec/xscreensaver/lumivale        the program, where xscreensaver
#                                                 looks for savers
#   <prefix>/bin/lumivale                         a link to it, on the PATH
#   <prefix>/share/xscreensaver/config/lumivale.xml  its description for
#                                                 xscreensaver's settings app
#   <prefix>/share/man/man6/lumivale.6.gz         the manual page
#   <prefix>/share/lumivale/{photos,transitions}  the starter set
#   /etc/lumivale/system.ini                      the default system setting
#
# The system setting goes to /etc whatever the prefix: that is where the
# program reads it.
include(GNUInstallDirs)

set(LUMIVALE_SAVER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
set(LUMIVALE_STARTER_DIR ${CMAKE_INSTALL_DATADIR}/lumivale)
set(LUMIVALE_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)

# The program finds the starter set relative to its own folder, so a
# staged or relocated installation finds its own.
file(RELATIVE_PATH starter_from_program /${LUMIVALE_SAVER_DIR} /${LUMIVALE_STARTER_DIR})
target_compile_definitions(lumivale_platform PRIVATE LUMIVALE_STARTER_FOLDER="${starter_from_program}")

install(TARGETS lumivale RUNTIME DESTINATION ${LUMIVALE_SAVER_DIR})
file(RELATIVE_PATH program_from_bin /${CMAKE_INSTALL_BINDIR} /${LUMIVALE_SAVER_DIR}/lumivale)
file(CREATE_LINK ${program_from_bin} ${PROJECT_BINARY_DIR}/lumivale-link SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/lumivale-link DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME lumivale)

install(FILES ${LUMIVALE_PACKAGING}/lumivale.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

# Manual pages go compressed, as Debian's do; -n keeps the package
# reproducible (no name or time stamp in the archive).
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/lumivale.6.gz
  COMMAND gzip -9nc ${LUMIVALE_PACKAGING}/lumivale.6 > ${PROJECT_BINARY_DIR}/lumivale.6.gz
  DEPENDS ${LUMIVALE_PACKAGING}/lumivale.6
  COMMENT "Compressing the manual page")
add_custom_target(manpage ALL DEPENDS ${PROJECT_BINARY_DIR}/lumivale.6.gz)
install(FILES ${PROJECT_BINARY_DIR}/lumivale.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The samples drawn at build time (tools/) are the starter set.
install(DIRECTORY ${PROJECT_BINARY_DIR}/samples/photos ${PROJECT_BINARY_DIR}/samples/transitions
        DESTINATION ${LUMIVALE_STARTER_DIR})

install(FILES ${LUMIVALE_PACKAGING}/system.ini DESTINATION /etc/lumivale)

# The Debian package: bash tools/package.sh.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumivale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lumivale developers <developers@lumivale.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo screen saver with mask dissolves")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Lumivale shows the JPEG and PNG photos of one folder and its sub-folders\n"
       "full screen, every photo once in random order, one passing to the next\n"
       "through a 255-step mask dissolve that lasts about eight seconds on any\n"
       "machine. It runs under xscreensaver on X11, from the idle tool of a\n"
       "Wayland desktop (swayidle, hypridle) or on its own, and shows the user's\n"
       "pictures folder (or a starter set) right after installation.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://lumivale.org/")
# The libraries the program links (Xlib and FLTK, libwayland-client,
# libwayland-cursor and xkbcommon, the picture libraries) come from
# dpkg-shlibdeps; the captions ask for "Arial", which fontconfig finds in
# Liberation Sans.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
# xdg-open opens the home page.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# The screen-saver hosts: xscreensaver on X11, an idle tool on Wayland.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver, swayidle")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${LUMIVALE_PACKAGING}/debian/conffiles
                                       ${LUMIVALE_PACKAGING}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
