# Runs PROGRAM with ARGS (a ;-list) in the empty folder WORKDIR, writing
# paths.csv, and fails unless the file's SHA-256 is EXPECTED. The digests were
# taken once, from files whose every real was checked against printf's %.17g;
# any change of a single byte of output fails here.
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
execute_process(
  COMMAND "${PROGRAM}" ${ARGS} --output paths.csv
  WORKING_DIRECTORY "${WORKDIR}"
  RESULT_VARIABLE exit_code
  OUTPUT_QUIET)
if(NOT exit_code EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} exited with ${exit_code}")
endif()
file(SHA256 "${WORKDIR}/paths.csv" digest)
file(REMOVE_RECURSE "${WORKDIR}")
if(NOT digest STREQUAL EXPECTED)
  message(FATAL_ERROR "path file changed: SHA-256 ${digest}, expected ${EXPECTED}")
endif()
