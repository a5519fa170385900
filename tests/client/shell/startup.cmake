# The real client program at start, offscreen, against services on loopback.
qvpn_test(client_startup_tests
    SOURCES StartupProgram.cpp StartupTest.cpp
    LIBS client_settings platform_services
    LABELS gui integration)
add_dependencies(client_startup_tests QuorilanVPN)
target_compile_definitions(client_startup_tests PRIVATE QVPN_CLIENT_PROGRAM="$<TARGET_FILE:QuorilanVPN>")

# The same against services that stall: each runs up to a minute, so they are costed to start first
# and run beside the others.
add_executable(client_startup_time_tests StartupProgram.cpp StartupTimeTest.cpp)
qvpn_warnings(client_startup_time_tests)
target_link_libraries(client_startup_time_tests PRIVATE test_support client_settings platform_services)
add_dependencies(client_startup_time_tests QuorilanVPN)
target_compile_definitions(client_startup_time_tests PRIVATE QVPN_CLIENT_PROGRAM="$<TARGET_FILE:QuorilanVPN>")
gtest_discover_tests(client_startup_time_tests
    DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 180 COST 1000 LABELS gui)
