# `cpack -G DEB` in the build folder: ferrule_VERSION_ARCH.deb with what
# `cmake --install` puts under /usr. Its library dependencies are computed by
# dpkg-shlibdeps from the executable and modules; no maintainer scripts but
# the ldconfig calls CPack adds for libraries under /usr/lib, so installing and
# removing never touch a person's workspace or settings (they live in the home
# folder).
set(CPACK_PACKAGE_NAME ferrule)
set(CPACK_PACKAGE_VENDOR "The ferrule developers")
set(CPACK_PACKAGE_CONTACT "The ferrule developers <ferrule@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "runs the Claude Code agent on your projects on a schedule")
set(CPACK_PACKAGE_DESCRIPTION
    "ferrule starts the Claude Code CLI for each task of a workspace when it is due, one run at a time, shows a live transcript, keeps the run history and asks the person through confirmation and acceptance sheets. It runs as a desktop window or, without a display, serves its page in web mode on loopback.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install the package is made of runs with DESTDIR and this prefix.
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded with dlopen, not linked: dpkg-shlibdeps still reads them as ELF files
# of the package. xdg-utils opens links; gnome-keyring keeps secrets.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, gnome-keyring")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "curl")
set(CPACK_GENERATOR DEB)
include(CPack)
