# cmake -DTOOL=... -DARGS=a;b -DOUTPUT=file -P RunToFile.cmake: runs the
# built tool and keeps its standard output, for files made at build time.
# A sanitizer build's leak report would fail a run that wrote all it had to.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND ${TOOL} ${ARGS}
    OUTPUT_FILE ${OUTPUT}.part
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE ${OUTPUT}.part)
    message(FATAL_ERROR "${TOOL} ${ARGS}: ${result}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
