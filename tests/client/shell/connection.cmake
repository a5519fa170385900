# The connection side of the main window on Qt's offscreen platform, over the simulated dial-up
# service, with the server list served by a real nginx.
qvpn_test(client_connection_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConnectionFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/ConnectionRoadTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ConnectionCommandTest.cpp
    LIBS client_shell dialup_test_support test_gui
    LABELS gui)
