# A full update run of 20 modules (200 MB) over HTTP and FTP on loopback, against curl fetching the
# same files; `--smoke` runs it with 20 small files. It runs its servers with the tests' helper.
if(TARGET test_servers)
    add_executable(bench_updater ${CMAKE_CURRENT_LIST_DIR}/updater/UpdateBench.cpp)
    qvpn_warnings(bench_updater)
    target_link_libraries(bench_updater PRIVATE updater_engine test_servers)
endif()
