# The Debian package: `cpack` in a configured build folder (scripts/package.sh
# makes it from the release build) writes quarvel_VERSION_ARCH.deb.
#
# No maintainer scripts: Debian's shared-mime-info, desktop-file-utils,
# hicolor-icon-theme and man-db watch the folders this package fills with
# file triggers, and refresh the MIME database, the desktop entries' cache,
# the icon cache and the manual's index whenever a package installs or
# removes files there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quarvel")
set(CPACK_PACKAGE_CONTACT "Quarvel maintainers <maintainers@users.noreply.c-seed-8ee80d64.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor and viewer of Warcraft III MDX models")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Quarvel opens one Warcraft III .mdx model and shows every chunk it\n"
  "recognises as a tree of labelled values. It saves the model back without\n"
  "changing a byte nobody edited, recomputes the geoset sizes, exchanges\n"
  "vertex positions with Wavefront OBJ files and shows the geosets in a 3-D\n"
  "view. Damaged files load as far as they can be read.\n"
  "\n"
  "The package holds the editor (quarvel), the command line (quarvel-cli),\n"
  "which also draws a model into a PNG file without a display, and a\n"
  "thumbnailer that shows .mdx files in the desktop's file managers.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries the programs link, as dpkg-shlibdeps finds them; besides
# them, Mesa's EGL and its software renderer, without which the command
# line's render and the thumbnailer draw nothing where no graphics driver is
# installed (the EGL library itself only dispatches to a vendor); and
# libtiff, which the texture decoder opens at the first TIFF rather than
# linking it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl-mesa0, libgl1-mesa-dri, libtiff6")
# The help page in a browser, and the caches above.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "xdg-utils, shared-mime-info, desktop-file-utils, hicolor-icon-theme")
include(CPack)
