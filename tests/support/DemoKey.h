#pragma once
// The demo publisher key of tools/demo, with which tests sign the modules their update servers serve.

#include "platform/services/CodeSignature.h"

namespace qvpn::test {

// Reads the demo key's private seed; false when the file is missing or holds anything but one key.
bool ReadDemoKey(CCodeSignature::Key* key);
// Whether the updater of this build trusts the demo key: only builds that ask for it do.
bool UpdaterTrustsDemoKey();

} // namespace qvpn::test
