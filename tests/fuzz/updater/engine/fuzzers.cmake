# The version file, which the updater reads from the network, and the local path check after it.
qvpn_fuzzer(fuzz_version_file
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/VersionFileFuzzer.cpp
            ${PROJECT_SOURCE_DIR}/updater/engine/VersionLine.cpp ${PROJECT_SOURCE_DIR}/updater/engine/ModulePath.cpp
    LIBS platform_base)
