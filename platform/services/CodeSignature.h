#pragma once
// Code signatures of module files (in place of Authenticode): an Ed25519 signature block appended
// to the file, checked against a set of trusted publisher keys.
//
// Block, the last 96 bytes of a signed file (integers little-endian):
//   0  magic "QVSIGBLK"       8  version (1, 32 bits)   12  key id (first 8 bytes of SHA-256 of the key)
//   20 length of the signed content (64 bits, = file size - 96)   28  Ed25519 signature (64 bytes)
//   92 zero (4 bytes)
// The signature covers a fixed context text, the key id, the length and the SHA-512 of the content,
// so the whole file before the block is covered without holding it in memory.

#include "platform/base/WinTypes.h"

#include <array>
#include <string>
#include <vector>

#define TRUST_E_NOSIGNATURE 0x800B0100u
#define TRUST_E_BAD_DIGEST 0x80096010u
#define CERT_E_UNTRUSTEDROOT 0x800B0109u
#define TRUST_E_SUBJECT_FORM_UNKNOWN 0x800B0003u

class CCodeSignature {
public:
    using Key = std::array<unsigned char, 32>;
    static constexpr size_t kBlockSize = 96;

    CCodeSignature() = default;
    explicit CCodeSignature(std::vector<Key> trustedKeys) : m_keys(std::move(trustedKeys)) {}

    // Keys from a list of 64-digit hex texts separated by ';', ',' or blanks; false on a malformed one.
    static bool ParseKeys(const std::string& hexList, std::vector<Key>* keys);
    static std::string ToHex(const Key& key);

    // 0 when the file carries an intact signature by a trusted key; else TRUST_E_NOSIGNATURE (no
    // block), TRUST_E_BAD_DIGEST (content or block altered), CERT_E_UNTRUSTEDROOT (unknown key) or
    // TRUST_E_SUBJECT_FORM_UNKNOWN (the file cannot be read). Path in system form.
    // Never blocks: anything but a regular file is TRUST_E_SUBJECT_FORM_UNKNOWN.
    DWORD Verify(LPCSTR path) const;
    // The same check on a file open as `fd`, so the caller can use exactly the bytes checked.
    DWORD VerifyHandle(int fd) const;
    bool Trusts(const Key& key) const;
    bool IsTrusted(LPCSTR path) const { return Verify(path) == 0; }

    // A new key pair: the private seed and its public key.
    static bool GenerateKey(Key* privateSeed, Key* publicKey);
    static bool PublicKeyOf(const Key& privateSeed, Key* publicKey);
    // Signs a file in place (a file path in the local form); an existing block is replaced.
    static bool SignFile(const std::string& nativePath, const Key& privateSeed, std::string* error);

private:
    std::vector<Key> m_keys;
};
