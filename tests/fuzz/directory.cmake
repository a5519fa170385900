# The parsers of outside input in the service directory and the settings store.
set(qvpn_root ${PROJECT_SOURCE_DIR})
qvpn_fuzzer(fuzz_xmldoc
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/directory/XmlDocFuzzer.cpp
            ${qvpn_root}/client/directory/XmlDoc.cpp ${qvpn_root}/client/directory/XmlScanner.cpp
            ${qvpn_root}/client/directory/XmlNameIndex.cpp
            ${qvpn_root}/tests/client/directory/XmlTreeReference.cpp
    LIBS platform_base)
qvpn_fuzzer(fuzz_base64
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/directory/Base64Fuzzer.cpp ${qvpn_root}/client/settings/Base64Coder.cpp
    LIBS platform_base)
qvpn_fuzzer(fuzz_http_response
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/directory/HttpResponseFuzzer.cpp
            ${qvpn_root}/client/directory/VOK_Request.cpp ${qvpn_root}/client/directory/ContentDecoder.cpp
    LIBS platform_base z)
qvpn_fuzzer(fuzz_registry_store
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/directory/RegistryStoreFuzzer.cpp
            ${qvpn_root}/platform/services/RegistryStore.cpp
            ${qvpn_root}/platform/services/UserFolders.cpp
    LIBS platform_base)
