# Strict warnings for our own targets only; third-party headers come in as system includes.
# GCC 12's flow-sensitive buffer warnings misfire inside the standard library at -O3 (they are
# known false positives there), so they stay warnings rather than errors. Under the sanitizers GCC
# also misreads std::function moves inside <regex> as uninitialised.
function(qvpn_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers
        $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
        $<$<CXX_COMPILER_ID:GNU>:-Wno-error=array-bounds -Wno-error=restrict -Wno-error=stringop-overflow
                                 -Wno-error=stringop-overread>
        $<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:${QVPN_SANITIZE}>>:-Wno-error=maybe-uninitialized>)
endfunction()

# A library of our own: strict warnings, headers found from the repository root.
function(qvpn_library target)
    add_library(${target} ${ARGN})
    qvpn_warnings(${target})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
