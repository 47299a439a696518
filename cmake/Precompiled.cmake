# Precompiled headers: one for each kind of target, compiled once by a small host target and
# reused by every target of that kind (g++ takes a precompiled header only where the optimisation
# level and position-independence match, so libraries and programs have hosts of their own):
#   core         libraries below the views (layers 1 and 2, the local servers): std, Qt Core, QCoro
#   core_low     the same at the views' level, for the areas below the views compiled there
#   views        libraries of the views: core + Qt Gui and Qt Widgets
#   tests        test programs below the views (tests, fuzz replays): core + GoogleTest
#   tests_views  test programs of the views: core + Qt Gui and Qt Widgets + GoogleTest
#   bench, bench_views  the benchmarks, which keep the libraries' optimisation: core, views
# With clang, each also holds lazy.h: the JSON library and the file streams, which most but not
# all sources read (the sanitized pass of scripts/test.sh is built by clang).
# No target below the views ever gets a header with Qt Widgets in it, so the layers' rule
# (pm_forbid_widgets) still holds. -DPLOVERMINT_PCH=OFF compiles without them, as a check that
# every source includes what it uses.
option(PLOVERMINT_PCH "Compile with precompiled headers" ON)

set(PM_PCH_DIR ${PROJECT_SOURCE_DIR}/cmake/pch)

function(pm_pch_host kind type)
    set(host pm_pch_${kind})
    if(type STREQUAL "library")
        add_library(${host} OBJECT ${PM_PCH_DIR}/pch_host.cpp)
    else()
        add_executable(${host} ${PM_PCH_DIR}/pch_host.cpp)
    endif()
    set_target_properties(${host} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
    if(kind MATCHES "^tests")
        pm_test_compile_options(${host})
    elseif(kind STREQUAL "views")
        pm_views_compile_options(${host})
    elseif(kind STREQUAL "core_low")
        pm_views_level_compile_options(${host})
    elseif(type STREQUAL "library")
        pm_code_compile_options(${host})
    endif()
    target_link_libraries(${host} PRIVATE ${ARGN})
    set(headers ${PM_PCH_DIR}/core.h)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        list(APPEND headers ${PM_PCH_DIR}/lazy.h)
    endif()
    if(kind MATCHES "views")
        list(APPEND headers ${PM_PCH_DIR}/views.h)
    else()
        pm_forbid_widgets(${host})
    endif()
    if(kind MATCHES "tests")
        list(APPEND headers ${PM_PCH_DIR}/tests.h)
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
endfunction()

if(PLOVERMINT_PCH)
    set(pm_pch_core_libs Qt6::Core QCoro6::Core)
    pm_pch_host(core library ${pm_pch_core_libs})
    pm_pch_host(views library ${pm_pch_core_libs} Qt6::Widgets)
    if(PLOVERMINT_VIEWS_LEVEL_AREAS AND PLOVERMINT_VIEWS_OPTIMIZATION)
        pm_pch_host(core_low library ${pm_pch_core_libs})
    endif()
    if(PLOVERMINT_TESTS)
        pm_pch_host(tests program ${pm_pch_core_libs} GTest::gtest)
        pm_pch_host(tests_views program ${pm_pch_core_libs} Qt6::Widgets GTest::gtest)
        if(PM_TESTS_ELSEWHERE)
            set_target_properties(pm_pch_tests_views PROPERTIES EXCLUDE_FROM_ALL ON)
        endif()
    endif()
    if(PLOVERMINT_BENCH)
        pm_pch_host(bench program ${pm_pch_core_libs})
        pm_pch_host(bench_views program ${pm_pch_core_libs} Qt6::Widgets)
    endif()
endif()

# pm_use_pch(<target> <kind>): the target compiles with the precompiled header of that kind.
# A header that g++ cannot take (the target has flags of its own that the host lacks) is an error
# rather than a silent slow build: such a target sets DISABLE_PRECOMPILE_HEADERS.
function(pm_use_pch target kind)
    if(PLOVERMINT_PCH AND TARGET pm_pch_${kind})
        target_precompile_headers(${target} REUSE_FROM pm_pch_${kind})
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Werror=invalid-pch>)
    endif()
endfunction()
