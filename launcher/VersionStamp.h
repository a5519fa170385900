#pragma once
// The "package-version" file of a program folder, read without following a link and bounded in size.

#include "launcher/PackageVersion.h"

namespace qvpn::launcher {

class VersionStamp {
public:
    enum State {
        Missing, // no file of that name, or not a regular file
        Damaged, // there, but unreadable, too long or not a version
        Valid
    };

    // Reads the stamp of the open folder `folder`.
    static State Read(int folder, PackageVersion* version);

    static constexpr const char* kFileName = "package-version";
};

} // namespace qvpn::launcher
