# The updater's INI reader, which reads a file anyone with access to the working folder can write.
qvpn_fuzzer(fuzz_profile
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/updater/ProfileFuzzer.cpp
    LIBS platform_base)
# The version file, which the updater reads from the network, and the local path check after it.
qvpn_fuzzer(fuzz_version_file
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/updater/VersionFileFuzzer.cpp
            ${PROJECT_SOURCE_DIR}/updater/engine/VersionLine.cpp ${PROJECT_SOURCE_DIR}/updater/engine/ModulePath.cpp
    LIBS platform_base)
