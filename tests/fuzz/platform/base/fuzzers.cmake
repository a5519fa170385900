# The INI reader, which the updater uses on a file anyone with access to the working folder can write.
qvpn_fuzzer(fuzz_profile
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProfileFuzzer.cpp
    LIBS platform_base)
