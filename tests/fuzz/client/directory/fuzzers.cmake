# The service directory's parsers of what the service web server sends.
qvpn_fuzzer(fuzz_xmldoc
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlDocFuzzer.cpp
            ${PROJECT_SOURCE_DIR}/client/directory/XmlDoc.cpp ${PROJECT_SOURCE_DIR}/client/directory/XmlScanner.cpp
            ${PROJECT_SOURCE_DIR}/client/directory/XmlNameIndex.cpp
            ${PROJECT_SOURCE_DIR}/tests/client/directory/XmlTreeReference.cpp
    LIBS platform_base)
qvpn_fuzzer(fuzz_http_response
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpResponseFuzzer.cpp
            ${PROJECT_SOURCE_DIR}/client/directory/VOK_Request.cpp
            ${PROJECT_SOURCE_DIR}/client/directory/TlsStream.cpp
            ${PROJECT_SOURCE_DIR}/client/directory/ContentDecoder.cpp
    LIBS platform_base z ssl crypto)
