# Module code signatures: the check and the signing tool.
qvpn_test(code_signature_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CodeSignatureTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CodeSignatureFileTest.cpp
    LIBS platform_services
    LABELS unit)
add_dependencies(code_signature_tests qvpn_sign_module)
target_compile_definitions(code_signature_tests PRIVATE QVPN_SIGN_TOOL="$<TARGET_FILE:qvpn_sign_module>")
