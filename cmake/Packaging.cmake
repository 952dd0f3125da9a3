# Install rules and the Debian package (CPack):
#   cmake --build build/release --target package
# gives norva-rastreabilidade_VERSION_amd64.deb. Dependencies come from the
# binaries (dpkg-shlibdeps); only what is loaded at run time without being
# linked is named here.

# Every program of the package; each has a manual page docs/man/NAME.1.scd.
# A program whose target does not exist in this tree is left out.
set(NORVA_PROGRAMS norva-host norva-relatorio norva-demo-gen norva-sqlrewrite norva-rastreio)

set(NORVA_PACKAGE_MAINTAINER "Norva Sistemas Corporativos <suporte@norva.example>"
    CACHE STRING "Maintainer named in the Debian package")

# Manual pages, generated at build time with scdoc and compressed as Debian
# wants them.
find_program(NORVA_SCDOC scdoc)
find_program(NORVA_GZIP gzip)
if(NOT NORVA_SCDOC)
  message(WARNING "scdoc not found (scripts/install-deps.sh installs it): no manual pages")
endif()
set(NORVA_MAN_PAGES)
foreach(program IN LISTS NORVA_PROGRAMS)
  if(NOT TARGET ${program})
    continue()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${NORVA_INSTALL_BINDIR})
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${program}.1.scd)
  if(NORVA_SCDOC AND EXISTS ${source})
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(
      OUTPUT ${page} ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh -c "\"$1\" < \"$2\" > \"$3\" && \"$4\" -9 -n -c \"$3\" > \"$3.gz\""
              sh ${NORVA_SCDOC} ${source} ${page} ${NORVA_GZIP}
      DEPENDS ${source}
      COMMENT "Manual page ${program}(1)"
      VERBATIM)
    list(APPEND NORVA_MAN_PAGES ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${NORVA_INSTALL_MANDIR})
  endif()
endforeach()
add_custom_target(norva_man_pages ALL DEPENDS ${NORVA_MAN_PAGES})

install(TARGETS norva_rastreabilidade LIBRARY DESTINATION ${NORVA_INSTALL_MODULEDIR})

# The schema installer and its scripts; the programs carry the scripts
# themselves, the installer is for a server's administrator.
install(PROGRAMS sql/install-postgres.sh DESTINATION ${NORVA_INSTALL_DATADIR}/sql)
install(DIRECTORY sql/postgres sql/sqlite DESTINATION ${NORVA_INSTALL_DATADIR}/sql
        FILES_MATCHING PATTERN "*.sql")

# Documentation: the README with the docs it links to, the copyright and the
# changelog (a native package: changelog.gz).
install(FILES README.md packaging/copyright DESTINATION ${NORVA_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${NORVA_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "man" EXCLUDE)
string(TIMESTAMP NORVA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND sh -c "\"$1\" -9 -n -c \"$2\" > \"$2.gz\"" sh ${NORVA_GZIP}
          ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(norva_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${NORVA_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norva-rastreabilidade)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Norva Sistemas Corporativos")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NORVA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, not linked: the Qt platform plugins (windows, and
# offscreen without a screen). Arial's metrics for the report come from the
# Liberation fonts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
# The synopsis, then the extended description (CPack indents its lines).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "traceability movement report of a meat-processing plant
The report Movimentação de Produtos por Rastreabilidade of a plant-management
suite: for every box produced, each movement that put it into stock or took
it out, grouped by family, chamber, product and traceability code, with
quantities, weights and running balances.

The package holds the report module library, norva-host (opens the report
window through the module), norva-relatorio (the report without windows, as
CSV, PDF or XLSX), norva-rastreio (the recall trace without windows),
norva-demo-gen (demo plant data), norva-sqlrewrite and the PostgreSQL schema
installer. The report runs on an embedded SQLite database
or a PostgreSQL server, a read-only hot standby included.")
include(CPack)
