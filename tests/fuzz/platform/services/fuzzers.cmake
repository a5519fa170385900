# The registry store's file reader.
qvpn_fuzzer(fuzz_registry_store
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RegistryStoreFuzzer.cpp
            ${PROJECT_SOURCE_DIR}/platform/services/RegistryStore.cpp
            ${PROJECT_SOURCE_DIR}/platform/services/UserFolders.cpp
    LIBS platform_base)
