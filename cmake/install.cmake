# Installation and the Debian package: the vurn binary and its manual page.
# With VURN_TESTS, also the manual page check and the fuzz smoke run.
include(GNUInstallDirs)

install(TARGETS vurn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/vurn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(VURN_PACKAGE_MAINTAINER "vurn developers <vurn-dev@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# The package's dependencies are named explicitly, so that packaging needs
# neither dpkg-shlibdeps nor libraries that dpkg knows of. Debian names the
# ICU and ncurses runtime packages after the soname version: ICU 72 is
# libicu72, the ncurses ABI 6 is libncursesw6 with its terminfo part
# libtinfo6. The ICU package name also ties the package to the release it
# was built on, so the C and C++ runtimes need no versions.
string(REGEX MATCH "^[0-9]+" vurn_icu_major "${ICU_icu-uc_VERSION}")
string(REGEX MATCH "^[0-9]+" vurn_ncurses_abi "${NCURSESW_VERSION}")
if(NOT vurn_icu_major OR NOT vurn_ncurses_abi)
  message(FATAL_ERROR "cannot tell the ICU (${ICU_icu-uc_VERSION}) or ncurses (${NCURSESW_VERSION}) version")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libgcc-s1, libstdc++6, libicu${vurn_icu_major}, libncursesw${vurn_ncurses_abi}, libtinfo${vurn_ncurses_abi}")
# dpkg-shlibdeps (from dpkg-dev) can add versioned entries on top; it fails
# the packaging when a linked library belongs to no package.
option(VURN_DEB_SHLIBDEPS "Let dpkg-shlibdeps add versioned dependencies to the Debian package" OFF)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ${VURN_DEB_SHLIBDEPS})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vurn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VURN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VURN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal workbench for shell pipelines, with visualization of each step")
# CPack puts the summary first and indents these lines for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "vurn cuts a shell pipeline such as ls | grep txt | sort into steps and
shows, full screen, what the pipeline produces when it is cut off after each
step: standard output, standard error and exit status. Steps can be edited,
inserted, reordered, disabled and re-run, their output searched and saved,
and the pipeline exported as a shell script.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(VURN_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/docs ${PROJECT_BINARY_DIR}/tests/docs)
  include(${PROJECT_SOURCE_DIR}/cmake/fuzz_smoke.cmake)
endif()
