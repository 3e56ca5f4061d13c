# Builds a MIME database from SOURCE alone and checks that job-list files are matched by
# name whatever their letter case (no case-sensitive flag on the glob).
file(REMOVE_RECURSE ${WORK})
set(mime ${WORK}/mime)
file(MAKE_DIRECTORY ${mime}/packages)
configure_file(${SOURCE} ${mime}/packages/renzoku.xml COPYONLY)
# The folder is named as a data folder, else the tool adds a note that it is not searched.
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${WORK} XDG_DATA_DIRS=${WORK}
        ${UPDATE_MIME} ${mime} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "update-mime-database: status ${rc}\n${err}")
endif()
file(STRINGS ${mime}/globs2 globs REGEX "application/x-renzoku-job-list")
if(NOT globs MATCHES "^[0-9]+:application/x-renzoku-job-list:\\*\\.rzf$")
    message(FATAL_ERROR "globs2 has no case-insensitive *.rzf for the job list: '${globs}'")
endif()
file(REMOVE_RECURSE ${WORK})
