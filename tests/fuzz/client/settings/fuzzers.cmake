# The Base64 decoder of the stored settings.
qvpn_fuzzer(fuzz_base64
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Base64Fuzzer.cpp ${PROJECT_SOURCE_DIR}/client/settings/Base64Coder.cpp
    LIBS platform_base)
