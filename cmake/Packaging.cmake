# The Debian package of the program: `cpack -G DEB` in the build folder (scripts/package.sh).
set(CPACK_PACKAGE_NAME plovermint)
set(CPACK_PACKAGE_VENDOR "Kestravon")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Trading game terminal: simulated contracts, play money, a shared floor")
set(CPACK_PACKAGE_CONTACT "PloverMint <support@plovermint.app>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps must find the program's own library in the staging tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/lib")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "xdg-utils, gnome-keyring | kwalletmanager, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
# Staged through DESTDIR, so install steps meant for a real install (registering the scheme
# handler) stay out of the package build.
set(CPACK_SET_DESTDIR ON)
include(CPack)
