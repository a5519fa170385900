#pragma once
// The publisher keys the updater trusts, built in by the build setting QVPN_PUBLISHER_KEYS.

#include "platform/services/CodeSignature.h"

CCodeSignature BuiltInCodeSignature();
