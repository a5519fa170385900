#pragma once
// A keyring that is not there, as on a desktop without a Secret Service.

#include "platform/services/DataProtection.h"

namespace qvpn::test {

class AbsentKeyStore : public SecretKeyStore {
public:
    Result Load(std::string&) override { return Result::Unavailable; }
    bool Save(const std::string&) override { return false; }
};

} // namespace qvpn::test
