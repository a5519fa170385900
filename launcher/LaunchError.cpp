/*
 * Keeps only the first failure: later Fail calls leave the code and message unchanged but still
 * return false.
 */
#include "launcher/LaunchError.h"

#include <cstring>

namespace qvpn::launcher {

bool LaunchError::Fail(int code, std::string text) {
    if (exitCode == 0) {
        exitCode = code;
        message = std::move(text);
    }
    return false;
}

bool LaunchError::FailErrno(int code, const std::string& text, int err) {
    return Fail(code, text + ": " + std::strerror(err));
}

} // namespace qvpn::launcher
