#pragma once
// The per-user folders the stores keep their files in.

#include <string>

namespace qvpn {

// $<xdgVariable> when it is an absolute path, else $HOME/<homeFallback> (./<homeFallback> without HOME).
std::string UserFolder(const char* xdgVariable, const char* homeFallback);
// Creates `dir` and its missing parents, each 0700; true when it is a folder afterwards.
bool MakePrivateDirs(const std::string& dir);

} // namespace qvpn
