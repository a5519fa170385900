# Configures the project with one package setting and checks the outcome:
#   cmake -DSOURCE=<tree> -DBINARY=<new folder> -DSETTING=<NAME=value> -DEXPECT=<regex> [-DINI_LINE=<line>] -P ConfigureCheck.cmake
# EXPECT "ok": configuring succeeds, and the installed updater INI holds INI_LINE when given; otherwise
# configuring fails with a message matching EXPECT.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${BINARY}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${BINARY}" -G Ninja -DQVPN_TESTS=OFF -DQVPN_BENCH=OFF
            -DQVPN_TRUST_DEMO_KEY=ON "-D${SETTING}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "ok")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "configuring with ${SETTING} failed:\n${output}")
    endif()
    if(DEFINED INI_LINE)
        file(STRINGS "${BINARY}/packaging/Dawnrig_Update.ini" lines)
        if(NOT INI_LINE IN_LIST lines)
            message(FATAL_ERROR "Dawnrig_Update.ini has no line '${INI_LINE}': ${lines}")
        endif()
    endif()
elseif(result EQUAL 0)
    message(FATAL_ERROR "configuring with ${SETTING} succeeded; it must fail")
elseif(NOT output MATCHES "${EXPECT}")
    message(FATAL_ERROR "configuring with ${SETTING} failed, but not saying '${EXPECT}':\n${output}")
endif()
file(REMOVE_RECURSE "${BINARY}")
