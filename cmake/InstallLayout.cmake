# Where the installed files go (the Debian layout under the prefix) and how
# the programs find them from their own folder, so that one build serves the
# build folder and the installed package alike.
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(NORVA_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
else()
  set(NORVA_INSTALL_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
endif()
set(NORVA_INSTALL_BINDIR "bin")
# The module library is loaded by path, never linked: a private folder.
set(NORVA_INSTALL_MODULEDIR "${NORVA_INSTALL_LIBDIR}/norva-rastreabilidade")
set(NORVA_INSTALL_DATADIR "share/norva-rastreabilidade")
set(NORVA_INSTALL_DOCDIR "share/doc/norva-rastreabilidade")
set(NORVA_INSTALL_MANDIR "share/man/man1")
# The module's and the data's folders seen from the programs' folder.
file(RELATIVE_PATH NORVA_MODULE_FROM_BIN "/prefix/${NORVA_INSTALL_BINDIR}"
     "/prefix/${NORVA_INSTALL_MODULEDIR}")
file(RELATIVE_PATH NORVA_DATA_FROM_BIN "/prefix/${NORVA_INSTALL_BINDIR}"
     "/prefix/${NORVA_INSTALL_DATADIR}")
