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
    LIBS client_shell test_gui
    LABELS gui)
# qvpn_test hands on only the first label; the second is given to the discovered tests here.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/client_connection_e2e_labels.cmake
     "foreach(t IN LISTS client_connection_e2e_tests_TESTS)\n"
     "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"gui;integration\")\n"
     "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/client_connection_e2e_labels.cmake)
add_dependencies(client_connection_e2e_tests QuorilanVPN)
target_compile_definitions(client_connection_e2e_tests PRIVATE
    QVPN_CLIENT_PROGRAM="$<TARGET_FILE:QuorilanVPN>"
    QVPN_DEMO_SERVICE="${PROJECT_SOURCE_DIR}/tools/demo/service.py"
    QVPN_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/output")
