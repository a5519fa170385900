# Run by `cmake --install` after the programs are in place: moves their debug information into
# <prefix>/lib/debug/.build-id/<xx>/<rest>.debug, where debuggers look for it by build id, and leaves
# the programs stripped, as the Debian package has them. cpack does the same itself for its -dbgsym
# package, so it is left alone there; a program without debug information (`--strip`) is left as it is.
# QVPN_OBJCOPY and QVPN_READELF are set by the install rule that runs this.

get_property(qvpn_role GLOBAL PROPERTY CMAKE_ROLE)
if(qvpn_role STREQUAL "CPACK")
    return()
endif()

set(qvpn_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
foreach(qvpn_program "lib/quorilan-vpn/Quorilan VPN" lib/quorilan-vpn/Quorilan_Update bin/quorilan-vpn)
    set(qvpn_file "${qvpn_root}/${qvpn_program}")
    if(NOT EXISTS "${qvpn_file}")
        continue()
    endif()
    execute_process(COMMAND ${QVPN_READELF} --notes --section-headers "${qvpn_file}"
                    OUTPUT_VARIABLE qvpn_elf RESULT_VARIABLE qvpn_result)
    if(NOT qvpn_result EQUAL 0 OR NOT qvpn_elf MATCHES "\\.debug_info")
        continue()
    endif()
    if(NOT qvpn_elf MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
        message(FATAL_ERROR "${qvpn_file} has debug information but no build id to file it under")
    endif()
    set(qvpn_debug_dir "${qvpn_root}/lib/debug/.build-id/${CMAKE_MATCH_1}")
    set(qvpn_debug "${qvpn_debug_dir}/${CMAKE_MATCH_2}.debug")
    message(STATUS "Debug information: ${qvpn_debug}")
    # Folders made here get the modes the install rules give theirs; existing ones are not ours to change.
    foreach(qvpn_dir "${qvpn_root}/lib/debug" "${qvpn_root}/lib/debug/.build-id" "${qvpn_debug_dir}")
        if(NOT EXISTS "${qvpn_dir}")
            file(MAKE_DIRECTORY "${qvpn_dir}")
            file(CHMOD "${qvpn_dir}" PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
        endif()
    endforeach()
    foreach(qvpn_step "--only-keep-debug;${qvpn_file};${qvpn_debug}" "--strip-unneeded;${qvpn_file}"
                      "--add-gnu-debuglink=${qvpn_debug};${qvpn_file}")
        execute_process(COMMAND ${QVPN_OBJCOPY} ${qvpn_step} RESULT_VARIABLE qvpn_result ERROR_VARIABLE qvpn_error)
        if(NOT qvpn_result EQUAL 0)
            message(FATAL_ERROR "objcopy ${qvpn_step}: ${qvpn_error}")
        endif()
    endforeach()
    file(CHMOD "${qvpn_debug}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${qvpn_debug}")
endforeach()
