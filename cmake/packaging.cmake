# Install layout and the Debian package.
include(GNUInstallDirs)
install(TARGETS vncat vnsys RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/vncat.1 man/vnsys.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/vncat.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vncat)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.0)
set(CPACK_PACKAGE_CONTACT "Vantrel developers <dev@vantrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "archive catalog and system information screen in DOS style")
set(CPACK_PACKAGE_DESCRIPTION "vncat lists the members of ZIP, ARC, LZH, PAK and ZOO archives in a\n\
framed 80x25 window and saves the catalogs to ARCLIST.TXT; it also shows\n\
16-colour PCX pictures. vnsys shows one screen of system information.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The terminal description library is opened at run time, so shlibdeps
# cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtinfo6")
# The picture viewer loads libchafa only when a picture is shown.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libchafa0, console-setup-linux")
set(CPACK_STRIP_FILES ON)
include(CPack)
