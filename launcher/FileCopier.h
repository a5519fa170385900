#pragma once
// Copies one regular file between two open folders so that a crash, a full disk or a link planted
// at the target never leaves a half file or writes anywhere else: the bytes go to a new temporary
// file beside the target, are flushed, and the temporary file is renamed over the target.

#include "launcher/LaunchError.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace qvpn::launcher {

class FileCopier {
public:
    // The mode a copy gets: the seed's permission bits without group and other write or the
    // set-id bits, with user write, so that the updater can replace it later.
    static mode_t CopyMode(mode_t seedMode) { return (seedMode & 0777 & ~mode_t(022)) | 0200; }

    // Copies the regular file `name` of folder `from` to folder `to`, keeping its modification
    // time (the updater compares it with the update server's). `shownTo` is the target folder's
    // path for messages. A link or anything but a regular file at the source is refused.
    static bool Copy(int from, int to, const std::string& name, const std::string& shownTo,
                     LaunchError* error);

    // Whether a folder entry is one of our temporary files, left by a copy that never finished.
    static bool IsTemporaryName(std::string_view name);
    // Removes such leftovers from a folder; call only while holding the seeding lock.
    static void RemoveLeftovers(int folder);

private:
    static int CreateTemporary(int folder, std::string* name);
    static bool CopyBytes(int in, int out, const std::string& shownTarget, LaunchError* error);
};

} // namespace qvpn::launcher
