# What `cmake --install` puts where, the man page made from the program's own --help, and the
# packages CPack builds from that install: a .deb of the native build, a .zip of the Windows one.
include(GNUInstallDirs)

if(CMAKE_CROSSCOMPILING OR WIN32)
  # The Windows program cannot run on the build machine to print its --help, and Windows has no
  # man pages: its package carries a README instead (below). Its --help is the native build's.
  set(man_page_default OFF)
else()
  set(man_page_default ON)
endif()
option(LINEBENCH_MAN_PAGE "Make the man page from linebench --help with help2man, and install it"
       ${man_page_default})

if(LINEBENCH_MAN_PAGE AND CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "LINEBENCH_MAN_PAGE runs linebench --help on the build machine, which a cross "
                      "build cannot: the native build makes the same page")
endif()
if(LINEBENCH_MAN_PAGE)
  find_program(LINEBENCH_HELP2MAN help2man)
  find_program(LINEBENCH_GZIP gzip)
  if(NOT LINEBENCH_HELP2MAN OR NOT LINEBENCH_GZIP)
    message(FATAL_ERROR "The man page needs help2man and gzip (Debian: apt-get install help2man), "
                        "or configure with -DLINEBENCH_MAN_PAGE=OFF")
  endif()
  set(man_dir "${CMAKE_CURRENT_BINARY_DIR}/man")
  # help2man runs the program it is given with --help. The program prints CR LF line ends, which
  # would reach the page as stray CR bytes, so it is run through this wrapper, named linebench so
  # that help2man names the page after it. The wrapper keeps the program's exit status. help2man
  # makes an EXAMPLES section of the help's "Examples:" paragraph by itself; "Exit status:" becomes
  # "*Exit status*", help2man's mark for a section of that name (EXIT STATUS).
  file(GENERATE OUTPUT "${man_dir}/linebench"
       CONTENT "#!/bin/sh\n# Runs linebench with LF line ends, for help2man.\n\
out=$(\"$<TARGET_FILE:linebench>\" \"$@\") || exit\nprintf '%s\\n' \"$out\" | tr -d '\\r' | \
sed 's/^Exit status:$/*Exit status*/'\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                        WORLD_EXECUTE)
  # --version-string: the page is dated and versioned by the release, not by the commit that
  # --version also prints.
  add_custom_command(
    OUTPUT "${man_dir}/linebench.1.gz"
    COMMAND "${LINEBENCH_HELP2MAN}" --no-info --section=1 "--version-string=${PROJECT_VERSION}"
            "--name=times four SSE2 line counters and checks them"
            "--source=linebench ${PROJECT_VERSION}" "--manual=User Commands"
            "--output=${man_dir}/linebench.1" "${man_dir}/linebench"
    COMMAND "${LINEBENCH_GZIP}" -9nf "${man_dir}/linebench.1"
    DEPENDS linebench "${man_dir}/linebench"
    COMMENT "Making the man page from linebench --help"
    VERBATIM)
  add_custom_target(linebench_man_page ALL DEPENDS "${man_dir}/linebench.1.gz")
endif()

if(WIN32)
  # The Windows package is a folder to unpack anywhere: the program and its README side by side.
  install(TARGETS linebench RUNTIME DESTINATION .)
  # CR LF line ends, so that every Windows editor shows it as lines.
  configure_file(cmake/README-windows.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/README.txt" DESTINATION .)
else()
  install(TARGETS linebench RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  if(LINEBENCH_MAN_PAGE)
    install(FILES "${man_dir}/linebench.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
endif()

set(LINEBENCH_PACKAGE_MAINTAINER "linebench developers" CACHE STRING
    "The Maintainer field of the .deb: a name and <e-mail address>")
set(CPACK_PACKAGE_NAME linebench)
set(CPACK_PACKAGE_VENDOR "linebench developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "benchmark of four hand-tuned SSE2 line-counting routines")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "linebench checks four hand-tuned SSE2 routines that count the line ends of a text on two "
       "built-in texts, prints the machine-code size of each, and times each on a sample text "
       "with the time-stamp counter.")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)  # linebench-VERSION-win32.zip, one folder of that name inside
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # linebench_VERSION_ARCH.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LINEBENCH_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # Depends from the libraries the binary links, worked out by dpkg-shlibdeps (dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
