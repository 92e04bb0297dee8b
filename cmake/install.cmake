# What `cmake --install` puts where, and the Debian package made from it.
include(GNUInstallDirs)

set(GLOBZ_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/globz)
# The installed globz finds its data relative to itself, so any prefix works.
file(RELATIVE_PATH GLOBZ_DATA_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${GLOBZ_INSTALL_DATADIR})
target_compile_definitions(globz_cli PRIVATE GLOBZ_DATA_FROM_BIN="${GLOBZ_DATA_FROM_BIN}")

install(TARGETS globz pak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/data/skull.pak ${CMAKE_BINARY_DIR}/data/zupip.pak
              ${CMAKE_BINARY_DIR}/data/flat1.pak ${CMAKE_BINARY_DIR}/data/flat2.pak
        DESTINATION ${GLOBZ_INSTALL_DATADIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/globz.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
# The fonts built into the program come with their licence.
install(FILES ${CMAKE_SOURCE_DIR}/dist/copyright ${CMAKE_SOURCE_DIR}/machine/font/LICENSE.Terminus
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# bash-completion loads a command's completion from a file named after it.
foreach(command globz globz-pak)
    install(FILES ${CMAKE_SOURCE_DIR}/dist/globz.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${command})
endforeach()

# The manual pages, made from --help and --version.
find_program(HELP2MAN help2man)
if(HELP2MAN)
    set(MAN_PAGES)
    foreach(page globz:globz "globz-pak:pak")
        string(REPLACE ":" ";" parts ${page})
        list(GET parts 0 name)
        list(GET parts 1 target)
        set(out ${CMAKE_BINARY_DIR}/man/${name}.1)
        add_custom_command(
            OUTPUT ${out}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
            COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section 1
                    --version-string ${PROJECT_VERSION}
                    --include ${CMAKE_SOURCE_DIR}/dist/${name}.h2m --output ${out}
                    $<TARGET_FILE:${target}>
            DEPENDS ${target} ${CMAKE_SOURCE_DIR}/dist/${name}.h2m
            COMMENT "Writing the manual page ${name}.1")
        list(APPEND MAN_PAGES ${out})
    endforeach()
    add_custom_target(man_pages ALL DEPENDS ${MAN_PAGES})
    install(FILES ${MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man not found: no manual pages")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME globz)
set(CPACK_PACKAGE_VENDOR "the globz team")
set(CPACK_PACKAGE_CONTACT "the globz team <globz@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plays the globz 1990s DOS demo on an emulated PC")
set(CPACK_PACKAGE_DESCRIPTION
    "globz runs a 1990s real-mode DOS demo (VGA 320x200 in 256 colours, Sound Blaster music) on "
    "an emulated PC, in a window, in the terminal, or into a video file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# --record runs ffmpeg; everything else plays without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_STRIP_FILES ON)
include(CPack)
