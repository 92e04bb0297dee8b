# Run after a test executable is built: writes the CTest file that runs each of its suites as
# one test. A process per suite rather than per case lets the cases share what a suite makes
# once (a whole run, its catalogue), which is most of a sanitized test run's time.
#   -DEXE=... -DOUT=... -DPREFIX=... -DWALLCLOCK=Suite:Suite... -DENVIRONMENT=...
cmake_policy(VERSION 3.25)
execute_process(COMMAND ${EXE} --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed TIMEOUT 60)
if(failed)
    message(FATAL_ERROR "${EXE} --gtest_list_tests: ${failed}")
endif()
string(REPLACE ":" ";" WALLCLOCK "${WALLCLOCK}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.( .*)?$")
        set(suite ${CMAKE_MATCH_1})
        list(APPEND suites ${suite})
        set(cases_${suite})
    elseif(line MATCHES "^  ([^ ]+)" AND DEFINED suite)
        list(APPEND cases_${suite} ${CMAKE_MATCH_1})
    endif()
endforeach()
set(content "# Generated from ${EXE} --gtest_list_tests; do not edit.\n")
function(add_one name filter cost labels)
    string(APPEND content "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT 600 COST ${cost} "
           "ENVIRONMENT [==[${ENVIRONMENT}]==]${labels})\n")
    set(content "${content}" PARENT_SCOPE)
endfunction()
foreach(suite IN LISTS suites)
    if(suite IN_LIST WALLCLOCK)
        # These wait on the wall clock rather than compute: a process per case runs them side by
        # side.
        foreach(case IN LISTS cases_${suite})
            add_one("${PREFIX}:${suite}.${case}" "${suite}.${case}" 1 " LABELS wallclock")
        endforeach()
    else()
        # The suites with more cases first, when nothing is known of the last run's times.
        list(LENGTH cases_${suite} count)
        add_one("${PREFIX}:${suite}" "${suite}.*" ${count} "")
    endif()
endforeach()
file(WRITE ${OUT} "${content}")
