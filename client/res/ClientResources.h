#pragma once
// The client program's resources: dialog templates 102 (main window) and 164 (server
// information), the banner bitmap 163 and the string table.

#include "platform/framework/winapi/Resources.h"

namespace qvpn {

const ResourceSet& ClientResources();

} // namespace qvpn
