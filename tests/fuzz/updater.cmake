# The updater's INI reader, which reads a file anyone with access to the working folder can write.
qvpn_fuzzer(fuzz_profile
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/updater/ProfileFuzzer.cpp
    LIBS platform_base)
