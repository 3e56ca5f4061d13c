# renzoku without a display (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, or a display
# that cannot be reached) ends with status 1 and one line on stderr, not with Qt's abort.
foreach(display "" ":99999")
    set(env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM)
    if(display)
        list(APPEND env DISPLAY=${display})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${PROGRAM} RESULT_VARIABLE rc
        OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
    if(NOT rc EQUAL 1)
        message(FATAL_ERROR "DISPLAY='${display}': status ${rc}, not 1\n${err}")
    endif()
    if(NOT err MATCHES "^renzoku: no display: [^\n]+; use renzoku-batch for runs without a window\n$")
        message(FATAL_ERROR "DISPLAY='${display}': not the one line expected:\n${err}")
    endif()
endforeach()
