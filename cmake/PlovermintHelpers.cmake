# Helpers shared by every area of the source tree.

set_property(GLOBAL PROPERTY PM_AREA_LIBRARIES "")

# The areas free of any view: their tests form the target `ui_free_tests`, so that a sanitizer
# build can compile and run only them (PLOVERMINT_SANITIZED=ui_free, scripts/test.sh; CI's
# sanitized pass builds and runs every test program).
set(PM_UI_FREE_TEST_DIRS "^(core|platform|api|market|broker|strategy_language|app/i18n)(/|$)")
add_custom_target(ui_free_tests)

# Besides them, the decoders of outside input: every corpus replay of a fuzz target (wire and
# JSON records, server frames, stored records and preferences, texts, the chart's indicator
# parameters and styles, the app state's documents, model replies and push data, the local
# servers' requests, pages and state files), the wire and JSON reader tests of the records
# (api_tests) and the strategy language's. They form `decoder_tests`, which a sanitized build can
# make alone (PLOVERMINT_SANITIZED=decoders, scripts/test.sh). A replay is its fuzz target's
# harness with every library that target links, so that build also compiles everything the
# fuzz build of docs/testing.md compiles.
set(PM_DECODER_TESTS api_tests strategy_language_tests)
add_custom_target(decoder_tests)
add_dependencies(ui_free_tests decoder_tests)

# The label of the tests of `target` (defined in the current folder), one label each: `decoders`
# for those of decoder_tests, `ui_free` for the rest of ui_free_tests, `ui` for all others. One
# label, because gtest_discover_tests cannot pass a list on to the tests it finds. Every replay is
# a decoder test, whatever it links.
function(pm_ui_free_label target out_label)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    if(target IN_LIST PM_DECODER_TESTS OR target MATCHES "(_replay|_replays|_fuzzer|_fuzzer_link|^fuzz_all)$")
        set(${out_label} decoders PARENT_SCOPE)
    elseif(dir MATCHES "${PM_UI_FREE_TEST_DIRS}")
        set(${out_label} ui_free PARENT_SCOPE)
    else()
        set(${out_label} ui PARENT_SCOPE)
    endif()
endfunction()

# Labels the tests of `target` and makes decoder_tests or ui_free_tests build it.
function(pm_label_ui_free target out_labels)
    pm_ui_free_label(${target} label)
    if(label STREQUAL "decoders")
        add_dependencies(decoder_tests ${target})
    elseif(label STREQUAL "ui_free")
        add_dependencies(ui_free_tests ${target})
    endif()
    set(${out_labels} ${label} PARENT_SCOPE)
endfunction()

# pm_test_runs(<test program> <program>...): the test program starts those programs as it runs,
# so they are made before it links. Under Ninja that holds back its link alone: as a dependency
# of the target it held back its compile as well, until the programs and their libraries were
# linked, and the largest test batches compiled last, one by one.
function(pm_test_runs test)
    foreach(program IN LISTS ARGN)
        if(CMAKE_GENERATOR MATCHES "Ninja")
            set_property(TARGET ${test} APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:${program}>")
        else()
            add_dependencies(${test} ${program})
        endif()
    endforeach()
endfunction()

# pm_generated_sources_target(): the target `generated_sources` makes the moc pass of every
# target that compiles a source generated at build time, and so the generators those passes wait
# for. A moc pass reads its target's generated sources without waiting for what its target
# depends on; under the Makefiles generator a source generated in another folder has no rule
# there, and only a target-level dependency on its generator orders the two
# (AUTOGEN_TARGET_DEPENDS). The test command builds this target alone in a Makefiles tree: a
# check of that order at the cost of the generators and a few moc passes, not a second build.
function(pm_generated_sources_target)
    add_custom_target(generated_sources)
    pm_folders_below(${PROJECT_SOURCE_DIR} folders)
    foreach(folder IN LISTS folders)
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            pm_compiles_generated_source(${target} "${folders}" generated)
            if(generated)
                add_dependencies(generated_sources ${target}_autogen)
            endif()
        endforeach()
    endforeach()
endfunction()
function(pm_folders_below folder out)
    set(folders ${folder})
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        pm_folders_below(${subfolder} below)
        list(APPEND folders ${below})
    endforeach()
    set(${out} ${folders} PARENT_SCOPE)
endfunction()
# Whether moc runs for `target` and reads a source made by a build-time command. A command marks
# its output generated in its own folder, whose build directory holds the output.
function(pm_compiles_generated_source target folders out)
    set(${out} OFF PARENT_SCOPE)
    get_target_property(type ${target} TYPE)
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT automoc OR NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$|^EXECUTABLE$")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
        foreach(folder IN LISTS folders)
            get_property(binary_dir DIRECTORY ${folder} PROPERTY BINARY_DIR)
            cmake_path(IS_PREFIX binary_dir ${source} NORMALIZE below)
            if(below)
                get_source_file_property(generated ${source} DIRECTORY ${folder} GENERATED)
                if(generated)
                    set(${out} ON PARENT_SCOPE)
                    return()
                endif()
            endif()
        endforeach()
    endforeach()
endfunction()

# A build without the sanitizers can leave tests to a sanitized build, which compiles and runs
# them too: the UI-free tests and the decoders' (labels ui_free and decoders, the fuzz corpus
# replays among them) with PLOVERMINT_UI_FREE_TESTS=OFF, and those of the app, its views, the host
# and the servers (label ui) with PLOVERMINT_UI_TESTS=OFF. The test command's plain build leaves
# them all, as its sanitized pass runs every test program (scripts/test.sh). Their programs are
# still defined there, outside `all`, without a CTest test. A test whose code under test differs
# between the two builds stays in both: the studies' tests, whose loops g++ clones per instruction
# set where clang builds the plain forms. The checks of the built assets run in the sanitized build
# too, on the plain build's assets (PLOVERMINT_PREBUILT_ASSETS).
option(PLOVERMINT_UI_FREE_TESTS
    "Build and run the UI-free and decoder tests (OFF: a sanitized build runs them)" ON)
option(PLOVERMINT_UI_TESTS
    "Build and run the tests of the app, the views, the host and the servers (OFF: a sanitized build runs them)"
    ON)
set(PM_TESTS_OF_EVERY_BUILD studies_tests studies_window_tests)
# Whether this build leaves every test program but those of every build to a sanitized one (the
# test command's plain build): then what only those tests use (the programs they start, the views'
# test support and precompiled header) stays out of `all` too.
set(PM_TESTS_ELSEWHERE OFF)
if(NOT PLOVERMINT_UI_TESTS AND NOT PLOVERMINT_UI_FREE_TESTS AND NOT PLOVERMINT_SANITIZE
   AND NOT PLOVERMINT_FUZZ)
    set(PM_TESTS_ELSEWHERE ON)
endif()
# pm_left_to_sanitized(<target> <out>): whether this build leaves `target`'s tests to a sanitized
# build (the caller then takes `target` out of `all` and registers no test).
function(pm_left_to_sanitized target out)
    set(${out} OFF PARENT_SCOPE)
    if(PLOVERMINT_SANITIZE OR PLOVERMINT_FUZZ OR target IN_LIST PM_TESTS_OF_EVERY_BUILD)
        return()
    endif()
    pm_ui_free_label(${target} label)
    if(label STREQUAL "ui")
        set(kept ${PLOVERMINT_UI_TESTS})
    else()
        set(kept ${PLOVERMINT_UI_FREE_TESTS})
    endif()
    if(NOT kept)
        set(${out} ON PARENT_SCOPE)
    endif()
endfunction()

# Build costs (the cold CI run must stay within its CPU budget):
# - Unity builds (see docs/build.md): the libraries below the views and the test programs in
#   batches of 16 and 32 files, the views in batches of 8, so that touching one view recompiles
#   only seven more; scripts/test.sh, which builds cold, makes larger batches. -DPLOVERMINT_UNITY=OFF
#   turns them off.
# - Test programs compile at -O0: their own code is assertions and set-up, while the code under
#   test keeps the libraries' optimisation; -O0 halves their compile time.
option(PLOVERMINT_UNITY "Compile libraries and test programs as unity builds" ON)
set(PLOVERMINT_UNITY_BATCH_LIBRARIES 16 CACHE STRING "Files per unity batch of a library")
set(PLOVERMINT_UNITY_BATCH_TESTS 32 CACHE STRING "Files per unity batch of a test program")
# A test program below the views needs less memory a file than one of views: a batch of 93 of
# them about as much as one of 64 views' tests (3.4 GB).
set(PLOVERMINT_UNITY_BATCH_STATE_TESTS "" CACHE STRING
    "Files per unity batch of a test program below the views (empty: PLOVERMINT_UNITY_BATCH_TESTS)")
set(PLOVERMINT_UNITY_BATCH_VIEWS 8 CACHE STRING "Files per unity batch of a library of views")

function(pm_unity target batch)
    if(PLOVERMINT_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    endif()
endfunction()

# pm_unity_mocs(<target>): a unity-built library or program compiles its moc output in its last
# batch instead of on its own, so that the headers the moc output includes are read once with its
# sources: on its own, the views' moc output alone took 25 CPU-seconds, the floor server's and the
# test support's 4 and 3, and a test program's, almost always empty, needed the precompiled header
# loaded once more.
function(pm_unity_mocs target)
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity)
        return()
    endif()
    get_target_property(dir ${target} BINARY_DIR)
    set(mocs ${dir}/${target}_autogen/mocs_compilation.cpp)
    set_source_files_properties(${mocs} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    set(batch_file ${dir}/${target}_mocs.cpp)
    file(CONFIGURE OUTPUT ${batch_file} CONTENT "#include \"${mocs}\"\n")
    target_sources(${target} PRIVATE ${batch_file})
endfunction()

# In the fuzz build every library carries libFuzzer's coverage (top-level CMakeLists.txt), which a
# test program's own code has no use for: its tests, their support and their precompiled headers
# go without it, a sixth less of their compile. A harness keeps it (PM_FUZZ_HARNESS set where it
# is defined), for the decoders its headers instantiate, and so does without the tests'
# precompiled header, which clang takes only with the coverage it was made with.
function(pm_test_compile_options target)
    target_compile_options(${target} PRIVATE -O0)
    if(PLOVERMINT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        if(PM_FUZZ_HARNESS)
            set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
        else()
            pm_without_fuzz_coverage(${target})
        endif()
    endif()
endfunction()

# pm_without_fuzz_coverage(<target>): in the fuzz build, compiles `target` without libFuzzer's
# coverage (the sanitizers stay).
function(pm_without_fuzz_coverage target)
    if(PLOVERMINT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
        set_target_properties(${target} PROPERTIES PM_FUZZ_COVERAGE OFF)
    endif()
endfunction()

# The libraries, the host's classes and the local servers compile at the build type's level
# unless PLOVERMINT_CODE_OPTIMIZATION names other flags (the test command's build: -O1 with the
# analyses behind g++'s -O2 warnings; its sanitized pass: -O1). An area that must keep the build
# type's level (the studies, whose vector loops exist from -O2) sets PM_KEEP_BUILD_OPTIMIZATION
# before pm_area.
set(PLOVERMINT_CODE_OPTIMIZATION "" CACHE STRING
    "Optimisation flags of the libraries and servers, in place of the build type's")
function(pm_code_compile_options target)
    set_property(GLOBAL APPEND PROPERTY PM_CODE_TARGETS ${target})
    if(PLOVERMINT_CODE_OPTIMIZATION AND NOT PM_KEEP_BUILD_OPTIMIZATION)
        target_compile_options(${target} PRIVATE ${PLOVERMINT_CODE_OPTIMIZATION})
    endif()
    pm_syntax_only(${target})
endfunction()

# The test command's g++ build checks the project's code for g++'s errors and warnings without
# making it (PLOVERMINT_SYNTAX_ONLY): the sanitized pass compiles, links and runs all of it with
# clang, and a second optimising compile of the libraries, the program and the servers, whose only
# use was the soak's program, took a fifth of the command's CPU time. It compiles whole only what
# it runs, the studies (whose kernels g++ compiles in forms clang does not) and what their tests
# link; every other code target compiles for its diagnostics alone (cmake/syntax_only.sh: empty
# objects, no program) and is part of the target `syntax_check`, which the build asks for with
# the studies' tests and the assets (never `all`, whose programs would be empty files).
option(PLOVERMINT_SYNTAX_ONLY
    "Compile the code for its diagnostics alone, but the studies and what they link" OFF)
set(PM_COMPILED_WHOLE pm_core_obj pm_market_obj pm_studies_obj)
if(PLOVERMINT_SYNTAX_ONLY)
    add_custom_target(syntax_check)
endif()
function(pm_syntax_only target)
    if(NOT PLOVERMINT_SYNTAX_ONLY OR target IN_LIST PM_COMPILED_WHOLE OR target MATCHES "^pm_pch_")
        return()
    endif()
    set(launcher ${PROJECT_SOURCE_DIR}/cmake/syntax_only.sh)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher};compile"
        CXX_LINKER_LAUNCHER "${launcher};link")
    add_dependencies(syntax_check ${target})
endfunction()

# Areas below the views that compile at the views' level too (PLOVERMINT_VIEWS_LEVEL_AREAS, the
# names of their pm_library; the test command's sanitized pass names those whose tests spend
# little of their time in them: the app state, the API's records, the platform's seams, the texts,
# the broker, the chart's model), with a precompiled header of their own made at that level. Each
# keeps libFuzzer's coverage, which its decoders need. Optimised under the sanitizers they took
# some 190 CPU-seconds more to compile than at -O0 and saved the tests some 50.
set(PLOVERMINT_VIEWS_LEVEL_AREAS "" CACHE STRING
    "Areas below the views compiled at PLOVERMINT_VIEWS_OPTIMIZATION's level")
function(pm_views_level_compile_options target)
    if(PLOVERMINT_VIEWS_OPTIMIZATION)
        set(PLOVERMINT_CODE_OPTIMIZATION ${PLOVERMINT_VIEWS_OPTIMIZATION})
    endif()
    pm_code_compile_options(${target})
endfunction()

# The views' layer (its libraries, the host's classes, the program and their precompiled header)
# compiles as the other code unless PLOVERMINT_VIEWS_OPTIMIZATION names its own flags: the test
# command's sanitized pass compiles it at -O0, where the instrumented views compiled in a quarter of
# their time at -O1 and the tests of views, whose time goes to the floor's code, Qt and the
# sanitizers' allocator, ran about as fast. In the fuzz build it goes without libFuzzer's coverage:
# no fuzz target links it (a harness of a view's logic compiles that file itself, as chat_ranges
# does).
set(PLOVERMINT_VIEWS_OPTIMIZATION "" CACHE STRING
    "Optimisation flags of the views' layer, in place of PLOVERMINT_CODE_OPTIMIZATION's")
function(pm_views_compile_options target)
    pm_views_level_compile_options(${target})
    pm_without_fuzz_coverage(${target})
endfunction()

# pm_forbid_widgets(<target>)
# The target's own sources cannot include a Qt Widgets header, however they spell it: their include
# path starts with two folders of headers that are each an #error. cmake/no_widgets holds
# QtWidgets/qtwidgets-config.h, which every Widgets header includes first
# (<QtWidgets/QWidget>); the build tree's no_widgets holds a file named after each header of Qt
# Widgets (<QWidget>, <QApplication>, <QtWidgets>). Private, so the views that link the target are
# not affected.
set(PM_NO_WIDGETS_DIR ${PROJECT_BINARY_DIR}/no_widgets)
set(pm_no_widgets_error "#error \"App state must not include Qt Widgets: move the widget to a view (a ui/ folder), or send an intent to one.\"\n")
get_target_property(pm_widgets_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
foreach(dir IN LISTS pm_widgets_dirs)
    if(dir MATCHES "/QtWidgets$")
        file(GLOB pm_widgets_headers RELATIVE ${dir} ${dir}/*)
        foreach(header IN LISTS pm_widgets_headers)
            if(NOT EXISTS ${PM_NO_WIDGETS_DIR}/${header})
                file(WRITE ${PM_NO_WIDGETS_DIR}/${header} "${pm_no_widgets_error}")
            endif()
        endforeach()
    endif()
endforeach()
function(pm_forbid_widgets target)
    target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/no_widgets
        ${PM_NO_WIDGETS_DIR})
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
        # Only an area that names Qt Widgets may use them (the views' layer).
        if("Qt6::Widgets" IN_LIST PM_LIBS)
            pm_views_compile_options(${target}_obj)
            pm_use_pch(${target}_obj views)
            pm_unity(${target}_obj ${PLOVERMINT_UNITY_BATCH_VIEWS})
        elseif(name IN_LIST PLOVERMINT_VIEWS_LEVEL_AREAS AND PLOVERMINT_VIEWS_OPTIMIZATION)
            pm_views_level_compile_options(${target}_obj)
            pm_forbid_widgets(${target}_obj)
            pm_use_pch(${target}_obj core_low)
            pm_unity(${target}_obj ${PLOVERMINT_UNITY_BATCH_LIBRARIES})
        else()
            pm_code_compile_options(${target}_obj)
            pm_forbid_widgets(${target}_obj)
            pm_use_pch(${target}_obj core)
            pm_unity(${target}_obj ${PLOVERMINT_UNITY_BATCH_LIBRARIES})
        endif()
        pm_unity_mocs(${target}_obj)
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
        target_link_libraries(${target} INTERFACE ${PM_LIBS})
    endif()
endfunction()

# A test of views (it links a library of the views' layer) runs in a QApplication; any other
# runs in a QGuiApplication and, like the code it tests, cannot include Qt Widgets.
set(PM_VIEW_LIBRARIES pm_app pm_app_views pm_chart_renderer App pm_host Qt6::Widgets)
# pm_program_layer(<program> <tests|bench> <libs...>): sets `PM_LAYER` to "views" when the
# program links a library of the views, else to "state"; a program of the state cannot include Qt
# Widgets. Either way it gets the precompiled header of its kind and layer. A test program also
# compiles at -O0 as a unity build; a benchmark keeps the optimisation it measures.
function(pm_program_layer_of out)
    set(layer state)
    foreach(lib IN ITEMS ${ARGN})
        if(lib IN_LIST PM_VIEW_LIBRARIES)
            set(layer views)
        endif()
    endforeach()
    set(${out} ${layer} PARENT_SCOPE)
endfunction()
macro(pm_program_layer program kind)
    pm_program_layer_of(PM_LAYER ${ARGN})
    if(PM_LAYER STREQUAL "views")
        pm_use_pch(${program} ${kind}_views)
    else()
        pm_forbid_widgets(${program})
        pm_use_pch(${program} ${kind})
    endif()
    if("${kind}" STREQUAL "tests")
        pm_test_compile_options(${program})
        if(PM_LAYER STREQUAL "state" AND PLOVERMINT_UNITY_BATCH_STATE_TESTS)
            pm_unity(${program} ${PLOVERMINT_UNITY_BATCH_STATE_TESTS})
        else()
            pm_unity(${program} ${PLOVERMINT_UNITY_BATCH_TESTS})
        endif()
        pm_unity_mocs(${program})
        # A test program's QObjects live in its .cpp files, which include their own .moc, so the
        # moc output is almost always empty: compiled on its own (no unity build), loading the
        # precompiled header for it cost 0.8 CPU-seconds a program.
        set_source_files_properties(
            ${CMAKE_CURRENT_BINARY_DIR}/${program}_autogen/mocs_compilation.cpp
            TARGET_DIRECTORY ${program} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endmacro()

# What the longest tests cost (tests/test_costs.txt: a name and its seconds a line), as CTest's
# COST, so that it starts them first; pm_test_cost(<test>...) gives each listed test its cost.
file(STRINGS ${PROJECT_SOURCE_DIR}/tests/test_costs.txt pm_cost_lines REGEX "^[^#]")
foreach(line IN LISTS pm_cost_lines)
    if(NOT line MATCHES "^([^ ]+) +([0-9]+)$")
        message(FATAL_ERROR "tests/test_costs.txt: '${line}' is no '<test> <seconds>'")
    endif()
    set_property(GLOBAL PROPERTY PM_COST_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
function(pm_test_cost)
    foreach(test IN LISTS ARGN)
        get_property(cost GLOBAL PROPERTY PM_COST_${test})
        if(cost)
            set_tests_properties(${test} PROPERTIES COST ${cost})
        endif()
    endforeach()
endfunction()

# pm_test(<name> SOURCES ... LIBS ...)
# A GoogleTest executable with the project's test main (a Qt application on the offscreen
# platform). Tests are discovered when CTest runs, so building stays fast. A sanitized build, and
# the test command (PLOVERMINT_TEST_PER_PROGRAM), run each executable as one CTest test instead:
# every process start costs the program's start-up (about 0.07 CPU-seconds, about a second under
# the sanitizers, whose runtimes map the binary and walk the heap at exit), which one process per
# test multiplies by some 3,000.
function(pm_test name)
    cmake_parse_arguments(PM "" "" "SOURCES;LIBS" ${ARGN})
    pm_test_program(${name} SOURCES ${PM_SOURCES} LIBS ${PM_LIBS})
    pm_label_ui_free(${name} labels)
    pm_left_to_sanitized(${name} elsewhere)
    if(elsewhere)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    if(PLOVERMINT_SANITIZE OR PLOVERMINT_TEST_PER_PROGRAM)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            LABELS "${labels}")
        pm_test_cost(${name})
    else()
        pm_discover_tests(${name} ${labels})
    endif()
endfunction()

# pm_test_program(<name> SOURCES ... LIBS ...): the executable of pm_test, without its tests.
function(pm_test_program name)
    cmake_parse_arguments(PM "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${PM_SOURCES})
    pm_program_layer(${name} tests ${PM_LIBS})
    if(PM_LAYER STREQUAL "views")
        set(support pm_test_support_views)
    else()
        set(support pm_test_support)
    endif()
    target_link_libraries(${name} PRIVATE ${support} ${PM_LIBS})
    # Exported symbols name the test's own frames in a crash's stack.
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON PM_LAYER ${PM_LAYER})
    get_property(programs GLOBAL PROPERTY PM_TEST_PROGRAMS)
    if(NOT programs)
        cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL pm_link_code_first)
    endif()
    set_property(GLOBAL APPEND PROPERTY PM_TEST_PROGRAMS ${name})
endfunction()

# pm_code_program(<name> SOURCES ... LIBS ...): a program of the code (a local server's or the
# host's entry point, a build tool): it compiles like the libraries it links, and so takes their
# precompiled header (views or core) instead of reading Qt and std on its own: each of the six
# compiles in 1.5 to 2 CPU-seconds less.
function(pm_code_program name)
    cmake_parse_arguments(PM "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${PM_SOURCES})
    target_link_libraries(${name} PRIVATE ${PM_LIBS})
    # The libraries' header is made position-independent, as they are.
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    pm_program_layer_of(layer ${PM_LIBS})
    if(layer STREQUAL "views")
        pm_views_compile_options(${name})
        pm_use_pch(${name} views)
    else()
        pm_code_compile_options(${name})
        pm_forbid_widgets(${name})
        pm_use_pch(${name} core)
    endif()
    # Its moc output is empty: loading the header for it would cost more than it does.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# pm_test_helper_program(<name> SOURCES ... LIBS ...): a program that tests start (a second
# instance, the program as the session bus starts it) or that a script runs, which compiles like
# the tests, at -O0 with their precompiled header: the three took 17 CPU-seconds at -O2 reading
# Qt and std on their own, 11 so. The header was made with GoogleTest's settings, which g++ wants
# to see again; the linker takes nothing of it.
function(pm_test_helper_program name)
    cmake_parse_arguments(PM "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${PM_SOURCES})
    target_link_libraries(${name} PRIVATE ${PM_LIBS} GTest::gtest)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    pm_program_layer(${name} tests ${PM_LIBS})
    if(PM_TESTS_ELSEWHERE)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
endfunction()

# A test program's own code compiles at -O0 and instantiates the same templates as the code it
# tests (the standard engines and containers, JSON, Qt's containers); the linker keeps the first
# copy of such a function it reads, and a program's own objects came first, so the optimised
# libraries ran the test's unoptimised copies wherever they did not inline them: the floor
# server's random draws made its tests take twice their time. Every test program therefore reads
# the objects of the libraries of code it links (pm_code_compile_options: the areas, the host's
# classes, the servers) ahead of its own; the test support, which compiles like the tests, stays
# behind them. A Debug build without PLOVERMINT_CODE_OPTIMIZATION compiles the libraries at -O0 as
# well, and there the studies' window tests, at -O1, would run the libraries' slower copies: it
# keeps the usual order. A program that links the shared App (the host's tests) takes the areas
# from it alone: their archives forced in beside it gave the process two copies of every area's
# statics (AddressSanitizer's odr-violation on the core's meta-objects), so there only what App
# lacks (the host's classes, the servers) is read first. Called once every folder has defined its
# targets.
function(pm_link_code_first)
    if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT PLOVERMINT_CODE_OPTIMIZATION)
        return()
    endif()
    get_property(code GLOBAL PROPERTY PM_CODE_TARGETS)
    get_property(in_app GLOBAL PROPERTY PM_AREA_LIBRARIES)
    get_property(programs GLOBAL PROPERTY PM_TEST_PROGRAMS)
    foreach(program IN LISTS programs)
        get_target_property(pending ${program} LINK_LIBRARIES)
        set(seen)
        set(libs)
        set(links_app OFF)
        while(pending)
            list(POP_FRONT pending lib)
            # A static library's private dependencies are link-only ones of its users.
            if(lib MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
                set(lib ${CMAKE_MATCH_1})
            endif()
            if(lib STREQUAL "App")
                set(links_app ON)
            endif()
            if(NOT lib MATCHES "^pm_" OR NOT TARGET ${lib} OR lib IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${lib})
            get_target_property(type ${lib} TYPE)
            if(type STREQUAL "STATIC_LIBRARY" AND (lib IN_LIST code OR "${lib}_obj" IN_LIST code))
                list(APPEND libs ${lib})
            endif()
            get_target_property(next ${lib} INTERFACE_LINK_LIBRARIES)
            if(next)
                list(APPEND pending ${next})
            endif()
        endwhile()
        set(first)
        foreach(lib IN LISTS libs)
            if(NOT (links_app AND "${lib}_obj" IN_LIST in_app))
                list(APPEND first "$<TARGET_FILE:${lib}>")
            endif()
        endforeach()
        if(first)
            list(JOIN first " " files)
            target_link_options(${program} PRIVATE
                "SHELL:-Wl,--whole-archive ${files} -Wl,--no-whole-archive")
        endif()
    endforeach()
endfunction()

function(pm_discover_tests name labels)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${labels}")
endfunction()

# pm_test_part(<program> <part> SOURCES ... LIBS ...)
# The tests of one folder as a part of a test program that several folders share: a program of
# their own each read the same headers of the app and the floor, and instantiated the same
# templates, for a handful of tests (docs/build.md). A part keeps what a program of its own
# gave it: where each test program is one CTest test (PLOVERMINT_TEST_PER_PROGRAM, a sanitized
# build), the part is one, named `<part>`, that runs the program over that folder's tests alone
# (`--pm_part`, tests/support/test_parts.cpp) in a process of its own, as tests that start the
# app once per process need; elsewhere every test is a CTest test of its own. The first part
# defines the program, and its libraries set the program's layer and its label: every part must
# be of that layer and carry that label (`ui` or `ui_free`; a decoder test keeps a program of its
# own, which the sanitized pass's `decoders` set builds alone). Definitions and dependencies a part
# needs go on the program. Suites of two parts must not share a name (GoogleTest refuses one suite
# name on two fixtures in one process). ALONE names the part's tests (`Suite.Test`) that need a
# process of their own, as those that bind process-wide services do: there each is a CTest test
# of its own, `<part>.<Suite>.<Test>`, and the part's runs without them.
function(pm_test_part program part)
    cmake_parse_arguments(PM "" "" "SOURCES;LIBS;ALONE" ${ARGN})
    pm_ui_free_label(${part} label)
    if(label STREQUAL "decoders")
        message(FATAL_ERROR "${part}: decoder tests keep a program of their own")
    endif()
    if(NOT TARGET ${program})
        pm_test_program(${program} SOURCES ${PM_SOURCES} LIBS ${PM_LIBS})
        set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
            PM_LABEL ${label})
        if(label STREQUAL "ui_free")
            add_dependencies(ui_free_tests ${program})
        endif()
        pm_left_to_sanitized(${part} elsewhere)
        if(elsewhere)
            set_target_properties(${program} PROPERTIES EXCLUDE_FROM_ALL ON)
        elseif(PLOVERMINT_SANITIZE OR PLOVERMINT_TEST_PER_PROGRAM)
            # A deferred call's arguments are read when it runs: the name goes in as text.
            cmake_language(EVAL CODE
                "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL pm_add_part_tests [[${program}]])")
        else()
            pm_discover_tests(${program} ${label})
        endif()
    else()
        pm_program_layer_of(layer ${PM_LIBS})
        get_target_property(program_layer ${program} PM_LAYER)
        if(NOT layer STREQUAL program_layer)
            message(FATAL_ERROR "${part}: a test of the ${layer} cannot join ${program}, of the ${program_layer}")
        endif()
        get_target_property(program_label ${program} PM_LABEL)
        if(NOT label STREQUAL program_label)
            message(FATAL_ERROR "${part}: tests labelled ${label} cannot join ${program}, labelled ${program_label}")
        endif()
        target_sources(${program} PRIVATE ${PM_SOURCES})
        target_link_libraries(${program} PRIVATE ${PM_LIBS})
    endif()
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(TARGET ${program} APPEND PROPERTY PM_PARTS ${part})
    set_property(TARGET ${program} APPEND PROPERTY PM_PART_DIRS ${dir})
    set_property(GLOBAL PROPERTY PM_ALONE_${part} ${PM_ALONE})
endfunction()

# The CTest tests of a program's parts, once every folder has added its part.
function(pm_add_part_tests program)
    get_target_property(parts ${program} PM_PARTS)
    get_target_property(dirs ${program} PM_PART_DIRS)
    get_target_property(label ${program} PM_LABEL)
    list(JOIN dirs "," all_dirs)
    foreach(part dir IN ZIP_LISTS parts dirs)
        get_property(alone GLOBAL PROPERTY PM_ALONE_${part})
        list(JOIN alone "," alone_list)
        set(run $<TARGET_FILE:${program}> --pm_part=${dir} --pm_parts=${all_dirs})
        add_test(NAME ${part} COMMAND ${run} --pm_alone=${alone_list})
        set(names ${part})
        foreach(test IN LISTS alone)
            add_test(NAME ${part}.${test} COMMAND ${run} --pm_test=${test})
            list(APPEND names ${part}.${test})
        endforeach()
        set_tests_properties(${names} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            LABELS ${label})
        pm_test_cost(${names})
    endforeach()
endfunction()

# pm_fuzz_target(<name> SOURCES ... LIBS ... CORPUS <dir> [DICT <file>])
# The first source defines LLVMFuzzerTestOneInput. CTest replays every file of the corpus through
# it. DICT names a libFuzzer dictionary of the words the decoder looks for (`name="word"` lines,
# docs/testing.md), which the fuzz smoke and scripts/fuzz_campaign.sh mutate with and the fuzz
# build's replay reads, so that a malformed one fails it. Every harness is part of one program whose harnesses compile as one unity batch: on their
# own, with a main and a link each, they took five to ten times as long. A harness there has its
# entry point renamed, and its file-local helpers meet those of the others (docs/build.md,
# unity builds). With PLOVERMINT_FUZZ and clang that program is the libFuzzer binary `fuzz_all`, and
# `<name>_fuzzer` is a link to it whose name picks the harness; the replay is `<name>_fuzzer` run
# over the corpus without mutating it (`-runs=0`): the fuzz build compiles and links no second
# copy, and what CTest replays is what scripts/fuzz_smoke.sh fuzzes. In one binary, libFuzzer
# goes over every library's coverage counters after each input, which costs a decoder of a few
# microseconds an input most of its speed (build_number: 27,000 inputs where it ran 560,000 in
# as long): -DPLOVERMINT_FUZZ_SHARED=OFF links each harness alone, for long campaigns. Elsewhere
# the program is `fuzz_replays` (`fuzz_replays <name> <corpus>`). A target with generated
# sources, whose commands belong to its own folder, keeps a program of its own, `<name>_fuzzer`
# or `<name>_replay`.
option(PLOVERMINT_FUZZ_SHARED
    "One libFuzzer binary for every harness (OFF: one each, which runs a small decoder faster)" ON)
function(pm_fuzz_target name)
    cmake_parse_arguments(PM "" "CORPUS;DICT" "SOURCES;LIBS" ${ARGN})
    set(dict_arguments)
    if(PM_DICT)
        get_filename_component(PM_DICT ${PM_DICT} ABSOLUTE)
        set(dict_arguments -dict=${PM_DICT})
    endif()
    set(fuzz_build OFF)
    if(PLOVERMINT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        set(fuzz_build ON)
    endif()
    set(shared ON)
    foreach(source IN LISTS PM_SOURCES)
        get_filename_component(path ${source} ABSOLUTE)
        string(FIND "${path}" "${PROJECT_BINARY_DIR}/" in_build)
        if(in_build EQUAL 0)
            set(shared OFF)
        endif()
    endforeach()
    if(fuzz_build AND shared AND PLOVERMINT_FUZZ_SHARED)
        pm_add_shared_replay(${name} SOURCES ${PM_SOURCES} LIBS ${PM_LIBS})
        # The link's own target: the Ninja generator names a target after its path.
        set(program ${name}_fuzzer_link)
        set(link ${CMAKE_CURRENT_BINARY_DIR}/${name}_fuzzer)
        add_custom_command(OUTPUT ${link}
            COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:fuzz_all> ${link}
            DEPENDS fuzz_all VERBATIM)
        add_custom_target(${program} DEPENDS ${link})
        pm_label_ui_free(${program} labels)
        add_test(NAME ${name}.corpus COMMAND ${link} -runs=0 ${dict_arguments} ${PM_CORPUS})
        set_tests_properties(${name}.corpus PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            LABELS "${labels}")
        pm_list_fuzz_target(${name} ${program} ${link} ${PM_CORPUS} "${PM_DICT}")
        return()
    elseif(fuzz_build)
        set(program ${name}_fuzzer)
        add_executable(${program} ${PM_SOURCES})
        # The whole build is instrumented (top-level CMakeLists.txt); the harness adds the runtime.
        target_link_options(${program} PRIVATE -fsanitize=fuzzer)
        set(replay_arguments -runs=0 ${dict_arguments})
    elseif(shared)
        pm_add_shared_replay(${name} SOURCES ${PM_SOURCES} LIBS ${PM_LIBS})
        pm_left_to_sanitized(fuzz_replays elsewhere)
        if(NOT elsewhere)
            add_test(NAME ${name}.corpus COMMAND fuzz_replays ${name} ${PM_CORPUS})
            set_tests_properties(${name}.corpus PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                LABELS decoders)
        endif()
        return()
    else()
        set(program ${name}_replay)
        add_executable(${program} ${PM_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
        target_compile_definitions(${program} PRIVATE PM_FUZZ_REPLAY_ALONE)
        set(replay_arguments)
    endif()
    # A harness calls no GoogleTest, but the headers it reads (Qt, QCoro, std) are in the tests'
    # precompiled header, which saves it a third of its compile. The header was made with
    # GoogleTest's settings, which g++ wants to see again; the linker takes nothing of it.
    target_link_libraries(${program} PRIVATE ${PM_LIBS} GTest::gtest)
    set(PM_FUZZ_HARNESS ${fuzz_build})
    pm_program_layer(${program} tests ${PM_LIBS})
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    pm_label_ui_free(${program} labels)
    pm_left_to_sanitized(${program} elsewhere)
    if(elsewhere)
        set_target_properties(${program} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    add_test(NAME ${name}.corpus COMMAND ${program} ${replay_arguments} ${PM_CORPUS})
    set_tests_properties(${name}.corpus PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        LABELS "${labels}")
    if(fuzz_build)
        pm_list_fuzz_target(${name} ${program} $<TARGET_FILE:${program}> ${PM_CORPUS} "${PM_DICT}")
    endif()
endfunction()

# pm_list_fuzz_target(<name> <target> <binary> <corpus> <dictionary or "">): the target `fuzzers`
# builds it, and scripts/fuzz_smoke.sh and scripts/fuzz_campaign.sh find its binary, corpus and
# dictionary in fuzz_targets/<name>, a line each.
function(pm_list_fuzz_target name target binary corpus dict)
    if(NOT TARGET fuzzers)
        add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${target})
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz_targets/${name}
        CONTENT "${binary}\n${corpus}\n${dict}\n")
endfunction()

# pm_add_shared_replay(<name> SOURCES ... LIBS ...): the harness joins `fuzz_replays` (the fuzz
# build's `fuzz_all`), which the end of the top folder's configuration defines
# (pm_define_shared_replays).
set_property(GLOBAL PROPERTY PM_REPLAY_NAMES "")
set_property(GLOBAL PROPERTY PM_REPLAY_SOURCES "")
set_property(GLOBAL PROPERTY PM_REPLAY_LIBS "")
function(pm_add_shared_replay name)
    cmake_parse_arguments(PM "" "" "SOURCES;LIBS" ${ARGN})
    list(POP_FRONT PM_SOURCES harness)
    get_filename_component(harness ${harness} ABSOLUTE)
    set(entry ${PROJECT_BINARY_DIR}/fuzz_harnesses/${name}.cpp)
    file(CONFIGURE OUTPUT ${entry} CONTENT
        "#define LLVMFuzzerTestOneInput pm_fuzz_replay_${name}\n#include \"${harness}\"\n#undef LLVMFuzzerTestOneInput\n")
    set(extra)
    foreach(source IN LISTS PM_SOURCES)
        get_filename_component(path ${source} ABSOLUTE)
        list(APPEND extra ${path})
    endforeach()
    get_property(names GLOBAL PROPERTY PM_REPLAY_NAMES)
    if(NOT names)
        cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL pm_define_shared_replays)
    endif()
    set_property(GLOBAL APPEND PROPERTY PM_REPLAY_NAMES ${name})
    set_property(GLOBAL APPEND PROPERTY PM_REPLAY_SOURCES ${entry} ${extra})
    set_property(GLOBAL APPEND PROPERTY PM_REPLAY_LIBS ${PM_LIBS})
endfunction()

function(pm_define_shared_replays)
    get_property(names GLOBAL PROPERTY PM_REPLAY_NAMES)
    get_property(sources GLOBAL PROPERTY PM_REPLAY_SOURCES)
    get_property(libs GLOBAL PROPERTY PM_REPLAY_LIBS)
    list(REMOVE_DUPLICATES sources)
    list(REMOVE_DUPLICATES libs)
    set(declarations "")
    set(table "")
    foreach(name IN LISTS names)
        string(APPEND declarations
            "extern \"C\" int pm_fuzz_replay_${name}(const uint8_t* data, size_t size);\n")
        string(APPEND table "    {\"${name}\", &pm_fuzz_replay_${name}},\n")
    endforeach()
    set(harnesses ${PROJECT_BINARY_DIR}/fuzz_harnesses/harnesses.h)
    file(CONFIGURE OUTPUT ${harnesses} CONTENT
        "// Generated: the fuzz harnesses of fuzz_replays, by name.\n#pragma once\n#include <cstddef>\n#include <cstdint>\n#include <utility>\n\n${declarations}\ninline constexpr std::pair<const char*, int (*)(const uint8_t*, size_t)> kFuzzHarnesses[] = {\n${table}};\n")
    if(PLOVERMINT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # libFuzzer's own main, and an entry point that hands each input to the harness named
        # by the link the binary was started by.
        set(program fuzz_all)
        add_executable(${program} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_all_main.cpp)
        target_link_options(${program} PRIVATE -fsanitize=fuzzer)
    else()
        set(program fuzz_replays)
        add_executable(${program} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
    endif()
    target_link_libraries(${program} PRIVATE ${libs} GTest::gtest)
    if(program STREQUAL "fuzz_all")
        set(PM_FUZZ_HARNESS ON)
    endif()
    pm_program_layer(${program} tests ${libs})
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests
        ${PROJECT_BINARY_DIR}/fuzz_harnesses)
    add_dependencies(decoder_tests ${program})
    pm_left_to_sanitized(${program} elsewhere)
    if(elsewhere)
        set_target_properties(${program} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
endfunction()

# pm_benchmark(<name> SOURCES ... LIBS ...)
function(pm_benchmark name)
    cmake_parse_arguments(PM "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${PM_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${PM_LIBS})
    pm_program_layer(${name} bench ${PM_LIBS})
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

# pm_area_tests(<name> LIBS ... [PART_OF <program>])
# The test executable of the current tests folder: every .cpp below it, except those in
# subfolders with a CMakeLists.txt of their own. With PART_OF, the folder's tests are the part
# `<name>` of that program instead (pm_test_part).
function(pm_area_tests name)
    cmake_parse_arguments(PM "" "PART_OF" "LIBS;ALONE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(list_file IN LISTS nested)
        get_filename_component(dir ${list_file} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${dir}/")
    endforeach()
    if(PM_PART_OF)
        pm_test_part(${PM_PART_OF} ${name} SOURCES ${sources} LIBS ${PM_LIBS} ALONE ${PM_ALONE})
    elseif(PM_ALONE)
        message(FATAL_ERROR "${name}: ALONE names tests of a part of a shared program (PART_OF)")
    else()
        pm_test(${name} SOURCES ${sources} LIBS ${PM_LIBS})
    endif()
endfunction()
