# The dial-up service: phonebook, scenarios, the simulated driver and the operations over it. The
# helper program dials and hangs up from a process of its own.
qvpn_library(dialup_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/RasTestSupport.cpp)
target_link_libraries(dialup_test_support PUBLIC platform_services test_support)

add_executable(ras_helper ${CMAKE_CURRENT_LIST_DIR}/RasHelper.cpp)
qvpn_warnings(ras_helper)
target_link_libraries(ras_helper PRIVATE platform_services)

qvpn_test(dialup_service_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PhonebookTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DialScenarioTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/SimulatedRasDriverTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RasApiTest.cpp
    LIBS dialup_test_support
    LABELS unit)
add_dependencies(dialup_service_tests ras_helper)
