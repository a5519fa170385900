#pragma once
// The updater program's resources: dialog template 145 and the icon 129.

#include "platform/framework/winapi/Resources.h"

namespace qvpn {

const ResourceSet& UpdaterResources();

} // namespace qvpn
