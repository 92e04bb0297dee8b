# Writes build_info.h with the version, the commit and the build type; run at every build so
# that the commit is never stale, and the file is only touched when something changed.
set(COMMIT unknown)
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE head_failed ERROR_QUIET)
    if(NOT head_failed)
        set(COMMIT ${head})
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain
                                --untracked-files=no
                        OUTPUT_VARIABLE changes ERROR_QUIET)
        if(changes)
            string(APPEND COMMIT "-modified")
        endif()
    endif()
endif()
if(NOT BUILD_TYPE)
    set(BUILD_TYPE none)
endif()
set(CONTENT "// Generated at build time; do not edit.
#pragma once
namespace build_info {
inline constexpr const char* kVersion = \"${VERSION}\";
inline constexpr const char* kCommit = \"${COMMIT}\";
inline constexpr const char* kBuildType = \"${BUILD_TYPE}\";
} // namespace build_info
")
if(EXISTS ${OUT})
    file(READ ${OUT} old)
endif()
if(NOT old STREQUAL CONTENT)
    file(WRITE ${OUT} "${CONTENT}")
endif()
