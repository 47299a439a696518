# Compiles one probe source with the include path of a layer's library and checks the result:
#   cmake -DCOMPILER=... -DFLAGS=<response file> -DPROBE=<source> -DEXPECT=refused|compiles -P ...
# The compiler stops at the first error: after a refused include's #error it would read the rest of
# Qt Widgets for nothing (three seconds a probe).
execute_process(
    COMMAND ${COMPILER} -std=c++20 -fsyntax-only -fPIC -Wfatal-errors @${FLAGS} ${PROBE}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "refused")
    if(result EQUAL 0)
        message(FATAL_ERROR "${PROBE} compiled, but a Widgets include must be refused there")
    endif()
    if(NOT err MATCHES "App state must not include Qt Widgets")
        message(FATAL_ERROR "${PROBE} failed for another reason:\n${err}")
    endif()
elseif(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROBE} must compile:\n${err}")
endif()
