# What `cmake --install` puts into a prefix: the program folder, a read-only seed that the launcher
# copies into each user's own folder, then the desktop entry, its icons and the AppStream metadata.
# The INI files are written here from cache variables, so a packager names the servers at configure
# time and no user ever has to edit a file under the prefix.

set(QVPN_INSTALL_PROGRAM_DIR lib/quorilan-vpn)

# By default the updater asks the service web server the client asks, for the same version file:
# one setting names the whole service.
string(REGEX MATCH "^([A-Za-z]+)://([^/:]+)(:([0-9]+))?" qvpn_base "${QVPN_SERVICE_BASE_URL}")
string(TOUPPER "${CMAKE_MATCH_1}" qvpn_base_scheme)
set(qvpn_base_host "${CMAKE_MATCH_2}")
set(qvpn_base_port "${CMAKE_MATCH_4}")
if(qvpn_base_port STREQUAL "")
    set(qvpn_base_port 0)
endif()

set(QVPN_UPDATE_ADDRESS "${qvpn_base_host}" CACHE STRING
    "Update server host name or address ([SERVER] Remote Address of the installed Dawnrig_Update.ini)")
set(QVPN_UPDATE_PROTOCOL "${qvpn_base_scheme}" CACHE STRING "Update server protocol: FTP, FTPS, HTTP or HTTPS")
set(QVPN_UPDATE_PORT "${qvpn_base_port}" CACHE STRING "Update server port; 0 for the protocol's own")
set(QVPN_UPDATE_VERSION_FILE "update/Update_Ver.txt" CACHE STRING
    "Path of the version file on the update server ([SERVER] Remote Version File)")
set(QVPN_RELEASE_DATE "2026-12-16" CACHE STRING "Release date of this version, for the AppStream metadata")

# Every value lands on a line of an INI file: nothing may end the line or start another key.
if(QVPN_SERVICE_BASE_URL MATCHES "[^!-~]")
    message(FATAL_ERROR "QVPN_SERVICE_BASE_URL must not hold blanks or control characters")
endif()
if(NOT QVPN_UPDATE_ADDRESS MATCHES "^[A-Za-z0-9]([A-Za-z0-9.:-]*[A-Za-z0-9])?$")
    message(FATAL_ERROR "QVPN_UPDATE_ADDRESS must be a host name or address, not '${QVPN_UPDATE_ADDRESS}'")
endif()
string(TOUPPER "${QVPN_UPDATE_PROTOCOL}" qvpn_update_protocol)
if(NOT qvpn_update_protocol MATCHES "^(FTP|FTPS|HTTP|HTTPS)$")
    message(FATAL_ERROR "QVPN_UPDATE_PROTOCOL must be FTP, FTPS, HTTP or HTTPS, not '${QVPN_UPDATE_PROTOCOL}'")
endif()
if(NOT QVPN_UPDATE_PORT MATCHES "^[0-9]+$" OR QVPN_UPDATE_PORT GREATER 65535)
    message(FATAL_ERROR "QVPN_UPDATE_PORT must be a port number from 0 to 65535, not '${QVPN_UPDATE_PORT}'")
endif()
if(NOT QVPN_UPDATE_VERSION_FILE MATCHES "^[A-Za-z0-9._~+/-]+$")
    message(FATAL_ERROR "QVPN_UPDATE_VERSION_FILE must be a plain server path, not '${QVPN_UPDATE_VERSION_FILE}'")
endif()
if(NOT QVPN_RELEASE_DATE MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
    message(FATAL_ERROR "QVPN_RELEASE_DATE must be YYYY-MM-DD, not '${QVPN_RELEASE_DATE}'")
endif()

set(qvpn_staged ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuorilanVPN.ini.in "${qvpn_staged}/Quorilan VPN.ini" @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Dawnrig_Update.ini.in ${qvpn_staged}/Dawnrig_Update.ini @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kr.quorilan.vpn.metainfo.xml.in ${qvpn_staged}/kr.quorilan.vpn.metainfo.xml
               @ONLY)
# The launcher refreshes a user's folder when this line names a newer version than the copy there.
file(CONFIGURE OUTPUT ${qvpn_staged}/package-version CONTENT "${QVPN_PACKAGE_VERSION}\n")

install(TARGETS QuorilanVPN Quorilan_Update RUNTIME DESTINATION ${QVPN_INSTALL_PROGRAM_DIR})
# Stripped programs, their debug information beside them by build id.
install(CODE "set(QVPN_OBJCOPY \"${CMAKE_OBJCOPY}\")\nset(QVPN_READELF \"${CMAKE_READELF}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SplitDebug.cmake)
install(FILES "${qvpn_staged}/Quorilan VPN.ini" ${qvpn_staged}/Dawnrig_Update.ini ${qvpn_staged}/package-version
        DESTINATION ${QVPN_INSTALL_PROGRAM_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kr.quorilan.vpn.desktop DESTINATION share/applications)
install(DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/icons/hicolor DESTINATION share/icons)
install(FILES ${qvpn_staged}/kr.quorilan.vpn.metainfo.xml DESTINATION share/metainfo)
