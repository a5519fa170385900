// qvpn_sign_module: publisher keys and module signatures for the updater.
//
//   qvpn_sign_module keygen <private-key-file>      new key pair; prints the public key (hex)
//   qvpn_sign_module pubkey <private-key-file>      prints the public key of a private key
//   qvpn_sign_module sign <private-key-file> <file>...   appends (or replaces) the signature block
//   qvpn_sign_module verify <public-keys> <file>...      checks files against keys (hex, ';'-separated)
//
// A private key file holds the 32-byte Ed25519 seed as 64 hex digits; lines starting with '#' are
// comments. It is written with mode 0600.
#include "platform/base/Path.h"
#include "platform/services/CodeSignature.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

int Usage() {
    fprintf(stderr, "usage: qvpn_sign_module keygen <private-key-file>\n"
                    "       qvpn_sign_module pubkey <private-key-file>\n"
                    "       qvpn_sign_module sign <private-key-file> <file>...\n"
                    "       qvpn_sign_module verify <public-keys-hex> <file>...\n");
    return 2;
}

bool ReadPrivateKey(const char* path, CCodeSignature::Key* key) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    std::string hex;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#')
            continue;
        hex += line + "\n";
    }
    std::vector<CCodeSignature::Key> keys;
    if (!CCodeSignature::ParseKeys(hex, &keys) || keys.size() != 1)
        return false;
    *key = keys[0];
    return true;
}

int KeyGen(const char* path) {
    CCodeSignature::Key seed;
    CCodeSignature::Key pub;
    if (!CCodeSignature::GenerateKey(&seed, &pub)) {
        fprintf(stderr, "cannot make a key\n");
        return 1;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        fprintf(stderr, "cannot create %s (it must not exist yet): %s\n", path, strerror(errno));
        return 1;
    }
    std::string text =
        "# Ed25519 module signing key (private): keep it secret\n" + CCodeSignature::ToHex(seed) + "\n";
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = close(fd) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    printf("%s\n", CCodeSignature::ToHex(pub).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    std::string command = argv[1];
    if (command == "keygen" && argc == 3)
        return KeyGen(argv[2]);
    if (command == "pubkey" || command == "sign") {
        CCodeSignature::Key seed;
        if (!ReadPrivateKey(argv[2], &seed)) {
            fprintf(stderr, "cannot read the private key in %s\n", argv[2]);
            return 1;
        }
        if (command == "pubkey") {
            CCodeSignature::Key pub;
            if (!CCodeSignature::PublicKeyOf(seed, &pub))
                return 1;
            printf("%s\n", CCodeSignature::ToHex(pub).c_str());
            return 0;
        }
        int failed = 0;
        for (int i = 3; i < argc; ++i) {
            std::string error;
            if (!CCodeSignature::SignFile(argv[i], seed, &error)) {
                fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
                ++failed;
            }
        }
        return failed == 0 && argc > 3 ? 0 : 1;
    }
    if (command == "verify") {
        std::vector<CCodeSignature::Key> keys;
        if (!CCodeSignature::ParseKeys(argv[2], &keys) || keys.empty()) {
            fprintf(stderr, "malformed public keys\n");
            return 2;
        }
        CCodeSignature signature(keys);
        int failed = 0;
        for (int i = 3; i < argc; ++i) {
            DWORD result = signature.Verify(qvpn::SystemPath(argv[i]));
            printf("%s: %s (0x%08X)\n", argv[i], result == 0 ? "trusted" : "NOT trusted", result);
            failed += result != 0;
        }
        return failed == 0 && argc > 3 ? 0 : 1;
    }
    return Usage();
}
