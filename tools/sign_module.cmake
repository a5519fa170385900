# The module signing tool: makes publisher key pairs and signs module files for the updater.
add_executable(qvpn_sign_module ${CMAKE_CURRENT_LIST_DIR}/sign_module/SignModule.cpp)
qvpn_warnings(qvpn_sign_module)
target_link_libraries(qvpn_sign_module PRIVATE platform_services)
