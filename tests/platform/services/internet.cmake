# The internet client on libcurl, against a real nginx and pyftpdlib.
qvpn_test(internet_client_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/InternetClientTest.cpp
    LIBS platform_services
    LABELS integration)
