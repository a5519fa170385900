# The registry store and the per-user data protection.
qvpn_test(settings_store_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RegistryStoreTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DataProtectionTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/DataProtectionRefusedKeyTest.cpp
    LIBS platform_services
    LABELS unit)
# The protection key in a real gnome-keyring on a private D-Bus daemon.
qvpn_test(keyring_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeyringTest.cpp
    LIBS platform_services
    LABELS integration)
