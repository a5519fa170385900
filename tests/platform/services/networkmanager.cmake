# The NetworkManager driver of the dial-up service: against our stand-in of NetworkManager's D-Bus
# interface (unit), and against the real daemon of the Debian packages in a network namespace of its
# own (integration). Both start their own system bus.
find_package(Qt6 6.2 REQUIRED COMPONENTS DBus)

qvpn_test(networkmanager_driver_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetworkManagerRasDriverTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/NetworkManagerStateMapTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/NetworkManagerStandIn.cpp
            ${PROJECT_SOURCE_DIR}/tests/support/DBusDaemon.cpp
    LIBS dialup_test_support Qt6::Core Qt6::DBus
    LABELS unit)
target_compile_definitions(networkmanager_driver_tests PRIVATE
    QVPN_NM_STANDIN="${CMAKE_CURRENT_LIST_DIR}/nm-standin/nm_standin.py")

qvpn_test(networkmanager_daemon_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetworkManagerDaemonTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/NetworkManagerStandIn.cpp
            ${PROJECT_SOURCE_DIR}/tests/support/DBusDaemon.cpp
    LIBS dialup_test_support Qt6::Core Qt6::DBus
    LABELS integration)
target_compile_definitions(networkmanager_daemon_tests PRIVATE
    QVPN_NM_STANDIN="${CMAKE_CURRENT_LIST_DIR}/nm-standin/nm_standin.py")
