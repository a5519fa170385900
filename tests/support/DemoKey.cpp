/*
 * Reads the demo signing key from QVPN_DEMO_KEY by joining its non-comment lines into hex text.
 * The build's trusted-key text is checked for that key's public half.
 */
#include "tests/support/DemoKey.h"

#include <fstream>
#include <string>
#include <vector>

namespace qvpn::test {

bool ReadDemoKey(CCodeSignature::Key* key) {
    std::ifstream in(QVPN_DEMO_KEY);
    std::string line, hex;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            hex += line;
    std::vector<CCodeSignature::Key> keys;
    // The file must hold exactly one key, or it is rejected.
    if (!CCodeSignature::ParseKeys(hex, &keys) || keys.size() != 1)
        return false;
    *key = keys[0];
    return true;
}

bool UpdaterTrustsDemoKey() {
    CCodeSignature::Key key, publicKey;
    // A plain substring search of the public key's hex in the trusted-key text.
    return ReadDemoKey(&key) && CCodeSignature::PublicKeyOf(key, &publicKey) &&
           std::string(QVPN_TRUSTED_KEYS).find(CCodeSignature::ToHex(publicKey)) != std::string::npos;
}

} // namespace qvpn::test
