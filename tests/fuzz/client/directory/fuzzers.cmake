# The service directory's parsers of what the service web server sends, fuzzed in the library the
# client links.
if(NOT TARGET client_directory)
    find_package(ZLIB REQUIRED)
    find_package(OpenSSL REQUIRED)
    add_subdirectory(${PROJECT_SOURCE_DIR}/client/directory ${CMAKE_BINARY_DIR}/client/directory)
endif()
qvpn_fuzzer(fuzz_xmldoc
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlDocFuzzer.cpp ${PROJECT_SOURCE_DIR}/tests/client/directory/XmlTreeReference.cpp
    LIBS client_directory)
qvpn_fuzzer(fuzz_http_response
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpResponseFuzzer.cpp
    LIBS client_directory)
