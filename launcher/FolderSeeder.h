#pragma once
// Fills the user's program folder from the package's (the seed), both open folders. Only regular
// files are copied, recursively; links in the seed are skipped, links in the user's folder are
// replaced, never written through; files the seed does not have are kept. Call with the seeding
// lock held.

#include "launcher/LaunchError.h"

#include <string>

namespace qvpn::launcher {

class FolderSeeder {
public:
    enum Mode {
        Refresh,    // every file of the seed, the version stamp last
        FillMissing // only files the user's folder lacks (the stamp is there and current)
    };

    FolderSeeder(int seed, std::string seedPath, int user, std::string userPath);

    bool Seed(Mode mode, LaunchError* error);

private:
    bool SeedFolder(int from, int to, const std::string& fromPath, const std::string& toPath, int depth,
                    Mode mode, LaunchError* error);
    bool OpenSubfolder(int to, const std::string& name, const std::string& shown, mode_t seedMode, int* fd,
                       LaunchError* error);

    int m_seed;
    std::string m_seedPath;
    int m_user;
    std::string m_userPath;
};

} // namespace qvpn::launcher
