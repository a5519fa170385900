# The main window on Qt's offscreen platform: its look, the remembered login, the server list
# served by a real nginx.
qvpn_test(client_window_tests
    SOURCES WindowTestSupport.cpp WindowLoginTest.cpp WindowLoadServerListTest.cpp WindowLookTest.cpp
    LIBS client_shell test_gui test_client_state
    LABELS gui integration)
