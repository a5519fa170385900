#include "updater/engine/PublisherKeys.h"

CCodeSignature BuiltInCodeSignature() {
    std::vector<CCodeSignature::Key> keys;
    // Checked when the build is configured, so a malformed list cannot reach this point.
    CCodeSignature::ParseKeys(QVPN_PUBLISHER_KEYS, &keys);
    return CCodeSignature(keys);
}

const CCodeSignature::Key& DemoPublisherKey() {
    static const CCodeSignature::Key key = [] {
        std::vector<CCodeSignature::Key> keys;
        CCodeSignature::ParseKeys(QVPN_DEMO_PUBLISHER_KEY, &keys);
        return keys.empty() ? CCodeSignature::Key{} : keys[0];
    }();
    return key;
}
