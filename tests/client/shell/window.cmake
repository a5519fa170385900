# The main window on Qt's offscreen platform, its server list served by real servers.
qvpn_test(client_window_tests
    SOURCES WindowLoadServerListTest.cpp
    LIBS client_shell test_gui
    LABELS gui integration)
