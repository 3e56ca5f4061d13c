# Runs PROGRAM with ARGS (separated by |) and fails when it exits non-zero or writes any
# diagnostic: groff, for one, reports warnings on stderr with status 0.
string(REPLACE "|" ";" _args "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${_args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} ${_args}: status ${rc}\n${out}${err}")
endif()
message(STATUS "${out}")
