# Whether the tests are built. GoogleTest is needed only for them: without it
# the programs still build, unless the tests were asked for (D88CUT_TESTS=ON)
# or this is CI, where a missing test suite must fail the run.
set(D88CUT_TESTS AUTO CACHE STRING "Build the tests: ON, OFF, or AUTO (when GoogleTest is found)")
set_property(CACHE D88CUT_TESTS PROPERTY STRINGS AUTO ON OFF)

set(D88CUT_BUILD_TESTS OFF)
if(EMSCRIPTEN)
    # The tests run programs as processes; the page has its own, in web/test.
elseif(D88CUT_TESTS STREQUAL "AUTO" AND NOT "$ENV{CI}" STREQUAL "true")
    if(D88CUT_GTEST_SOURCE)
        set(D88CUT_BUILD_TESTS ON)
    else()
        find_package(GTest QUIET)
        if(GTest_FOUND)
            set(D88CUT_BUILD_TESTS ON)
        else()
            message(NOTICE "GoogleTest not found: tests are not built; install libgtest-dev")
        endif()
    endif()
elseif(D88CUT_TESTS)
    set(D88CUT_BUILD_TESTS ON)
endif()
