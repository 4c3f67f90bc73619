# Where an installation puts the suite, and the Debian package `cpack -G DEB` makes of it.
#
# The suite keeps its own folder rules: the launcher lives in <suite>/Orvane.App/Suite and finds
# the site's configuration at <suite>/Orvane.Cfg/Orvane.ini. Only what the desktop and the shell
# look for goes under the install prefix: the PATH links, the desktop entry, the icon, the manual
# pages and the documentation. No configuration file is ever installed: Orvane.Cfg is the site's.
include(GNUInstallDirs)

set(WARDLINE_SUITE_DIR /opt/orvane CACHE PATH
    "The suite's folder: Orvane.App/Suite holds the launcher, Orvane.Cfg the site's Orvane.ini")
if(NOT IS_ABSOLUTE "${WARDLINE_SUITE_DIR}")
    message(FATAL_ERROR "WARDLINE_SUITE_DIR must be an absolute path, not '${WARDLINE_SUITE_DIR}'")
endif()
set(WARDLINE_PROGRAM_DIR ${WARDLINE_SUITE_DIR}/Orvane.App/Suite)
set(WARDLINE_PROGRAM ${WARDLINE_PROGRAM_DIR}/wardline)
set(WARDLINE_TOOLS_DIR ${WARDLINE_SUITE_DIR}/bin)
# The desktop entry's and the icon's name; the program sets the same as its desktop file name.
set(WARDLINE_DESKTOP_ID wardline)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wardline)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orvane)
set(CPACK_PACKAGE_CONTACT "Wardline maintainers <wardline@orvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Wardline Suite launcher: the menu of the jail-management modules")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The menu program jail staff start on their workstations: it logs the user in against the\n"
    "suite's database, shows a button for every installed module the user may run, and starts it.\n"
    "The suite lives in ${WARDLINE_SUITE_DIR}, and the site's configuration goes to\n"
    "${WARDLINE_SUITE_DIR}/Orvane.Cfg/Orvane.ini.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link come from dpkg-shlibdeps; the rest is what they load or run:
# the ODBC driver of Qt and FreeTDS for SQL Server, the display plugins, libcurl (OpenSSL flavour,
# named libcurl4t64 since the 64-bit time change) opened when a crash report is sent, libzip opened
# when one is archived (its package named after its soname, libzip.so.4 in libzip4, with the same
# t64 rename), addr2line for the crash report's file and line numbers, xdg-email for reports handed
# to the mail program.
string(REGEX REPLACE "^libzip\\.so\\.([0-9]+)$" "libzip\\1" zip_package ${WARDLINE_ZIP_SONAME})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-odbc, tdsodbc, qt6-qpa-plugins, libcurl4t64 | libcurl4, \
${zip_package}t64 | ${zip_package}, binutils, xdg-utils")
# The package's prefix is the system's; the suite's own folder is absolute.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/demo/")
include(CPack)
