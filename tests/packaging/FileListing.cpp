/*
 * Describes files on disk as text entries from lstat plus a SHA-256 of the contents, so snapshots
 * compare as maps of strings. WalkTree collects paths, ListFiles maps each to its entry under a
 * root, and Difference lists entries that differ. DigestOf streams a file through OpenSSL for both
 * digest helpers.
 */
#include "tests/packaging/FileListing.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvpn::test {

namespace {

std::string DigestOf(const std::string& path, const EVP_MD* type) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return {};
    // Any failure (open, context, init, update, read error, final) returns an empty string rather
    // than a partial digest.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, type, nullptr) == 1;
    unsigned char buffer[65536];
    size_t n;
    // Reads 64 KiB at a time, so a file of any size needs only this buffer.
    while (ok && (n = fread(buffer, 1, sizeof buffer, file)) > 0)
        ok = EVP_DigestUpdate(context, buffer, n) == 1;
    ok = ok && !ferror(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    fclose(file);
    if (!ok)
        return {};
    std::string hex;
    char pair[3];
    // Two lowercase hex digits per byte: the 32 bytes of SHA-256 give 64 characters, and the 16
    // bytes of MD5 give 32.
    for (unsigned int i = 0; i < length; ++i) {
        snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string Describe(const std::string& path) {
    struct stat st;
    // lstat describes a link itself, not its target.
    if (lstat(path.c_str(), &st) != 0)
        return "missing";
    char mode[8];
    // The low twelve bits include the set-id and sticky bits, as four octal digits: 04755 prints
    // "4755", 0644 prints "0644".
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    std::string owner = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
    // Folders get no size, time or digest.
    if (S_ISDIR(st.st_mode))
        return std::string("d ") + mode + " " + owner;
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        return std::string("l ") + mode + " " + owner + " -> " +
               std::filesystem::read_symlink(path, ec).string();
    }
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return std::string(S_ISREG(st.st_mode) ? "f " : "? ") + mode + " " + owner + " " +
           std::to_string(st.st_size) + " " + std::to_string(mtime) + " " + Sha256Of(path);
}

} // namespace

FileListing ListFiles(const std::vector<std::string>& paths, const std::string& root) {
    FileListing listing;
    for (const std::string& path : paths)
        listing[path] = Describe(root + path);
    return listing;
}

std::vector<std::string> WalkTree(const std::string& folder, const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    std::error_code ec;
    // symlink_status lets a dangling link still count as present; a missing folder gives an empty
    // list.
    if (!fs::exists(fs::symlink_status(folder, ec)))
        return paths;
    // The length of `root` is cut off each path, so `folder` must begin with `root`.
    paths.push_back(folder.substr(root.size()));
    // An error while walking ends the walk, keeping the paths found so far.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        paths.push_back(it->path().string().substr(root.size()));
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string Difference(const FileListing& before, const FileListing& after) {
    std::string lines;
    for (const auto& [path, entry] : before) {
        auto other = after.find(path);
        // A changed entry appears twice, as "-" with the old text and "+" with the new. All "-"
        // lines come first, each group in path order.
        if (other == after.end() || other->second != entry)
            lines += "- " + path + " " + entry + "\n";
    }
    for (const auto& [path, entry] : after) {
        auto other = before.find(path);
        if (other == before.end() || other->second != entry)
            lines += "+ " + path + " " + entry + "\n";
    }
    return lines;
}

std::string Sha256Of(const std::string& path) {
    return DigestOf(path, EVP_sha256());
}

std::string Md5Of(const std::string& path) {
    return DigestOf(path, EVP_md5());
}

} // namespace qvpn::test
