# Helpers shared by every area of the source tree.

set_property(GLOBAL PROPERTY PM_AREA_LIBRARIES "")

# The areas free of any view: their tests form the target `ui_free_tests`, so that a sanitizer
# build compiles and runs only them (scripts/test.sh).
set(PM_UI_FREE_TEST_DIRS "^(core|platform|api|market|broker|strategy_language|app/i18n)(/|$)")
add_custom_target(ui_free_tests)

# Of those, the ones of the decoders of outside input: every corpus replay of a fuzz target (in
# these areas or the floor server's: wire and JSON records, server frames, stored records and
# preferences, texts, the floor server's requests and state file), the wire and JSON reader tests
# of the records (api_tests) and the strategy language's. They form `decoder_tests`: CI runs them
# under the sanitizers on every run, the rest of `ui_free_tests` on request (scripts/test.sh).
# Each test executable here costs CI minutes: a sanitized unity build of all of these is about
# 750 CPU-seconds cold, of all of ui_free_tests about 1,400.
set(PM_DECODER_TESTS api_tests strategy_language_tests)
set(PM_DECODER_REPLAY_DIRS "^(core|platform|api|market|broker|strategy_language|app/i18n|floor_server)(/|$)")
add_custom_target(decoder_tests)
add_dependencies(ui_free_tests decoder_tests)

# Labels the tests of `target` (defined in the current folder), one label each: `decoders` for
# those of decoder_tests, `ui_free` for the rest of ui_free_tests, `ui` for all others. One label,
# because gtest_discover_tests cannot pass a list on to the tests it finds.
function(pm_label_ui_free target out_labels)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    if(target IN_LIST PM_DECODER_TESTS
       OR (target MATCHES "_replay$" AND dir MATCHES "${PM_DECODER_REPLAY_DIRS}"))
        add_dependencies(decoder_tests ${target})
        set(${out_labels} decoders PARENT_SCOPE)
    elseif(dir MATCHES "${PM_UI_FREE_TEST_DIRS}")
        add_dependencies(ui_free_tests ${target})
        set(${out_labels} ui_free PARENT_SCOPE)
    else()
        set(${out_labels} ui PARENT_SCOPE)
    endif()
endfunction()

# pm_library(<name> SOURCES ... [LIBS ...])
# One area is compiled once, as the object library `pm_<name>_obj`. Tests link the static
# library `pm_<name>` made of those objects; the shared library App takes the objects of every
# area directly. An area without sources yet is an interface library.
function(pm_library name)
    cmake_parse_arguments(PM "" "" "SOURCES;LIBS" ${ARGN})
    set(target pm_${name})
    if(PM_SOURCES)
        add_library(${target}_obj OBJECT ${PM_SOURCES})
        target_include_directories(${target}_obj PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
        target_link_libraries(${target}_obj PUBLIC ${PM_LIBS})
        add_library(${target} STATIC)
        target_link_libraries(${target} PUBLIC ${target}_obj)
        set_property(GLOBAL APPEND PROPERTY PM_AREA_LIBRARIES ${target}_obj)
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
        target_link_libraries(${target} INTERFACE ${PM_LIBS})
    endif()
endfunction()

# pm_test(<name> SOURCES ... LIBS ...)
# A GoogleTest executable with the project's test main (a Qt application on the offscreen
# platform). Tests are discovered when CTest runs, so building stays fast. A sanitized build runs
# each executable as one CTest test instead: there every process start costs about a CPU-second
# (the runtimes map the binary, leak detection walks the heap at exit), which one process per
# test multiplies twentyfold.
function(pm_test name)
    cmake_parse_arguments(PM "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${PM_SOURCES})
    target_link_libraries(${name} PRIVATE pm_test_support ${PM_LIBS})
    # Exported symbols name the test's own frames in a crash's stack.
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
    pm_label_ui_free(${name} labels)
    if(PLOVERMINT_SANITIZE)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            LABELS "${labels}")
    else()
        gtest_discover_tests(${name}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${labels}")
    endif()
endfunction()

# pm_fuzz_target(<name> SOURCES ... LIBS ... CORPUS <dir>)
# The source defines LLVMFuzzerTestOneInput. CTest replays every file of the corpus through it;
# with PLOVERMINT_FUZZ and clang a libFuzzer binary `<name>_fuzzer` is built as well.
function(pm_fuzz_target name)
    cmake_parse_arguments(PM "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name}_replay ${PM_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${PM_LIBS})
    target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${name}.corpus COMMAND ${name}_replay ${PM_CORPUS})
    pm_label_ui_free(${name}_replay labels)
    set_tests_properties(${name}.corpus PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        LABELS "${labels}")
    if(PLOVERMINT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # The whole build is instrumented (top-level CMakeLists.txt); the harness adds the runtime.
        add_executable(${name}_fuzzer ${PM_SOURCES})
        target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
        target_link_libraries(${name}_fuzzer PRIVATE ${PM_LIBS})
        target_include_directories(${name}_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        if(NOT TARGET fuzzers)
            add_custom_target(fuzzers)
        endif()
        add_dependencies(fuzzers ${name}_fuzzer)
        # Where scripts/fuzz_smoke.sh finds the binary and its corpus.
        file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz_targets/${name}
            CONTENT "$<TARGET_FILE:${name}_fuzzer>\n${PM_CORPUS}\n")
    endif()
endfunction()

# pm_benchmark(<name> SOURCES ... LIBS ...)
function(pm_benchmark name)
    cmake_parse_arguments(PM "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${PM_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${PM_LIBS})
endfunction()

# pm_area(<name> [LIBS ...] [EXTRA_SOURCES ...])
# The library `pm_<name>` of the current source folder: every .cpp and .h below it, except those
# in subfolders that are areas of their own (have a CMakeLists.txt).
function(pm_area name)
    cmake_parse_arguments(PM "" "" "LIBS;EXTRA_SOURCES" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(list_file IN LISTS nested)
        get_filename_component(dir ${list_file} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${dir}/")
    endforeach()
    pm_library(${name} SOURCES ${sources} ${PM_EXTRA_SOURCES} LIBS ${PM_LIBS})
endfunction()

# pm_area_tests(<name> LIBS ...)
# The test executable of the current tests folder: every .cpp below it, except those in
# subfolders with a CMakeLists.txt of their own.
function(pm_area_tests name)
    cmake_parse_arguments(PM "" "" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(list_file IN LISTS nested)
        get_filename_component(dir ${list_file} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${dir}/")
    endforeach()
    pm_test(${name} SOURCES ${sources} LIBS ${PM_LIBS})
endfunction()
