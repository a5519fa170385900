#pragma once
// The publisher keys the updater trusts, built in by the build settings QVPN_PUBLISHER_KEYS and
// QVPN_TRUST_DEMO_KEY.

#include "platform/services/CodeSignature.h"

CCodeSignature BuiltInCodeSignature();

// The public half of the demo key of tools/demo, whose private half is in the source tree: an
// updater that trusts it says so in its log.
const CCodeSignature::Key& DemoPublisherKey();
