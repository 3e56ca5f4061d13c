# Installs the build into a temporary prefix and checks that every file lands in its
# GNUInstallDirs folder (the program finds the library and the help relative to bin/).
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install: status ${rc}\n${err}")
endif()
set(expected
    ${BINDIR}/renzoku ${BINDIR}/renzoku-batch ${BINDIR}/unlha
    ${LIBDIR}/renzoku/libunlha.so
    ${DATADIR}/renzoku/help/index.html
    ${DATADIR}/applications/renzoku.desktop
    ${DATADIR}/icons/hicolor/scalable/apps/renzoku.svg
    ${DATADIR}/metainfo/org.example.renzoku.metainfo.xml
    ${DATADIR}/mime/packages/renzoku.xml
    ${MANDIR}/man1/renzoku.1 ${MANDIR}/man1/renzoku-batch.1 ${MANDIR}/man1/unlha.1
    ${LIBEXECDIR}/renzoku/kolvex-here
    ${DATADIR}/kio/servicemenus/renzoku.desktop
    ${DATADIR}/nemo/actions/renzoku-queue.nemo_action ${DATADIR}/nemo/actions/renzoku-kolvex.nemo_action
    ${DATADIR}/Thunar/sendto/renzoku-queue.desktop ${DATADIR}/Thunar/sendto/renzoku-kolvex.desktop)
# The PNG icons, where the build could draw them (ICON_SIZES is empty otherwise).
string(REPLACE "," ";" ICON_SIZES "${ICON_SIZES}")
foreach(size ${ICON_SIZES})
    list(APPEND expected ${DATADIR}/icons/hicolor/${size}x${size}/apps/renzoku.png)
endforeach()
foreach(f ${expected})
    if(NOT EXISTS ${WORK}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
# Nothing else outside the help folder: no test program, benchmark or static library.
file(GLOB_RECURSE installed RELATIVE ${WORK} ${WORK}/*)
list(FILTER installed EXCLUDE REGEX "^${DATADIR}/renzoku/help/")
list(REMOVE_ITEM installed ${expected})
if(installed)
    message(FATAL_ERROR "installed but not expected: ${installed}")
endif()
file(REMOVE_RECURSE ${WORK})
