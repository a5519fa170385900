#include "updater/engine/PublisherKeys.h"

CCodeSignature BuiltInCodeSignature() {
    std::vector<CCodeSignature::Key> keys;
    // Checked when the build is configured, so a malformed list cannot reach this point.
    CCodeSignature::ParseKeys(QVPN_PUBLISHER_KEYS, &keys);
    return CCodeSignature(keys);
}
