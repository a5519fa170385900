# Start of the client program to its first painted window against the demo service on loopback,
# beside a plain Qt program that opens the same widgets and images and makes the same two requests
# with libcurl; and the resident memory of both at their idle windows. `--smoke` runs two rounds.
add_executable(bench_startup_plain ${CMAKE_CURRENT_LIST_DIR}/startup/PlainClient.cpp)
qvpn_warnings(bench_startup_plain)
target_link_libraries(bench_startup_plain PRIVATE Qt6::Widgets CURL::libcurl Iconv::Iconv)
target_compile_definitions(bench_startup_plain PRIVATE
    QVPN_CLIENT_RES_DIR="${PROJECT_SOURCE_DIR}/client/res")

if(TARGET test_servers AND TARGET QuorilanVPN)
    add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup/StartupBench.cpp)
    qvpn_warnings(bench_startup)
    target_link_libraries(bench_startup PRIVATE test_servers platform_services)
    target_include_directories(bench_startup PRIVATE ${PROJECT_SOURCE_DIR})
    add_dependencies(bench_startup QuorilanVPN bench_startup_plain)
    target_compile_definitions(bench_startup PRIVATE
        QVPN_CLIENT_PROGRAM="$<TARGET_FILE:QuorilanVPN>"
        QVPN_PLAIN_PROGRAM="$<TARGET_FILE:bench_startup_plain>"
        QVPN_DEMO_SERVICE="${PROJECT_SOURCE_DIR}/tools/demo/service.py")
endif()
