# The client program "Quorilan VPN": a thin main over the shell library.
add_executable(QuorilanVPN ${CMAKE_CURRENT_LIST_DIR}/shell/Main.cpp)
set_target_properties(QuorilanVPN PROPERTIES OUTPUT_NAME "Quorilan VPN"
    RUNTIME_OUTPUT_DIRECTORY ${QVPN_PROGRAM_DIR})
qvpn_warnings(QuorilanVPN)
target_link_libraries(QuorilanVPN PRIVATE client_shell)
