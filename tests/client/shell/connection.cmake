# The connection side of the main window on Qt's offscreen platform, over the simulated dial-up
# service, with the server list served by a real nginx.
qvpn_test(client_connection_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConnectionFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/ConnectionRoadTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ConnectionCommandTest.cpp
    LIBS client_shell dialup_test_support test_gui
    LABELS gui)

# The real program on Xvfb against the demo service web server and the simulated dial-up service.
qvpn_test(client_connection_e2e_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConnectionE2ETest.cpp
    LIBS client_shell test_gui test_client_state
    LABELS gui integration)
add_dependencies(client_connection_e2e_tests QuorilanVPN)
target_compile_definitions(client_connection_e2e_tests PRIVATE
    QVPN_CLIENT_PROGRAM="$<TARGET_FILE:QuorilanVPN>"
    QVPN_DEMO_SERVICE="${PROJECT_SOURCE_DIR}/tools/demo/service.py"
    QVPN_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/output")
