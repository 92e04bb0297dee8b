# What `cmake --install` puts where, and the Debian package made from it.
include(GNUInstallDirs)

set(GLOBZ_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/globz)
# The installed globz finds its data relative to itself, so any prefix works.
file(RELATIVE_PATH GLOBZ_DATA_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${GLOBZ_INSTALL_DATADIR})
target_compile_definitions(globz_cli PRIVATE GLOBZ_DATA_FROM_BIN="${GLOBZ_DATA_FROM_BIN}")

# The SDL module (the window and the sound device) is the program's own, not a library for
# others: in a folder of globz's own under Debian's one for the architecture
# (lib/x86_64-linux-gnu/globz), where no library search looks, found relative to the program
# as the data is.
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(GLOBZ_INSTALL_MODULEDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/globz)
else()
    set(GLOBZ_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/globz)
endif()
file(RELATIVE_PATH GLOBZ_MODULE_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${GLOBZ_INSTALL_MODULEDIR})
target_compile_definitions(globz_audio PRIVATE GLOBZ_MODULE_FROM_BIN="${GLOBZ_MODULE_FROM_BIN}")

install(TARGETS globz pak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS globz_sdl LIBRARY DESTINATION ${GLOBZ_INSTALL_MODULEDIR})
install(FILES ${CMAKE_BINARY_DIR}/data/skull.pak ${CMAKE_BINARY_DIR}/data/zupip.pak
              ${CMAKE_BINARY_DIR}/data/flat1.pak ${CMAKE_BINARY_DIR}/data/flat2.pak
        DESTINATION ${GLOBZ_INSTALL_DATADIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/globz.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
# globz's licence and that of the fonts built into it, in Debian's machine-readable form, and
# the changelog, compressed without a time stamp so that two builds give the same bytes.
find_program(GZIP gzip REQUIRED)
set(CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
    OUTPUT ${CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/dist/changelog > ${CHANGELOG_GZ}
    DEPENDS ${CMAKE_SOURCE_DIR}/dist/changelog
    COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${CHANGELOG_GZ})
install(FILES ${CMAKE_SOURCE_DIR}/dist/copyright ${CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
        # With no settings file of the builder's in the way of --help.
        add_custom_command(
            OUTPUT ${out} ${out}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
            COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=/nonexistent HOME=/nonexistent
                    ${HELP2MAN} --no-info --no-discard-stderr --section 1
                    --version-string ${PROJECT_VERSION}
                    --include ${CMAKE_SOURCE_DIR}/dist/${name}.h2m --output ${out}
                    $<TARGET_FILE:${target}>
            COMMAND ${GZIP} -9n -c ${out} > ${out}.gz
            DEPENDS ${target} ${CMAKE_SOURCE_DIR}/dist/${name}.h2m
            COMMENT "Writing the manual page ${name}.1")
        list(APPEND MAN_PAGES ${out}.gz)
    endforeach()
    add_custom_target(man_pages ALL DEPENDS ${MAN_PAGES})
    install(FILES ${MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man not found: no manual pages")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME globz)
set(GLOBZ_MAINTAINER "globz maintainers <maintainers@globz.example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_VENDOR "the globz developers")
set(CPACK_PACKAGE_CONTACT ${GLOBZ_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plays the globz 1990s DOS demo on an emulated PC")
# One string of lines within 80 columns (CPack joins a list with ';').
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "globz runs a 1990s real-mode DOS demo (VGA 320x200 in 256 colours,\n"
       "Sound Blaster music) on an emulated PC of its own: in a window, in the\n"
       "terminal, headless, or into a video or an animated picture. The demo's\n"
       "pictures and music come from globz's own asset generator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A player of a video-like show, not a game: nothing goes into /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# --record runs ffmpeg; everything else plays without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_STRIP_FILES ON)
include(CPack)
