/*
 * Appends an Ed25519 signature block to the end of a file and checks such blocks against a list of
 * trusted raw public keys. SignFile drops a block that is already there, hashes the rest of the
 * file with SHA-512, signs a message built from the context text, the key id, the content length
 * and that digest, and appends the new block. VerifyHandle reads the last kBlockSize bytes, checks
 * the fixed fields, picks the trusted key by its 8-byte id, hashes the content again and verifies
 * the signature over the same message. ParseKeys and ToHex turn keys into hex text and back.
 */
#include "platform/services/CodeSignature.h"

#include "platform/base/FileCheck.h"
#include "platform/base/Path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kMagic[8] = {'Q', 'V', 'S', 'I', 'G', 'B', 'L', 'K'};
const char kContext[] = "Quorilan module signature v1";
constexpr uint32_t kVersion = 1;

struct FileCloser {
    void operator()(FILE* f) const {
        if (f)
            fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Writes the low `bytes` bytes of `value`, least significant first: PutLe(out, 0x0102, 2) stores
// {0x02, 0x01}.
void PutLe(unsigned char* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Inverse of PutLe: it reads from the last byte back to the first, so {0x02, 0x01} gives 0x0102.
uint64_t GetLe(const unsigned char* in, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

// The id only chooses which trusted key to try. Forging an id gains nothing, because the signature
// must still verify under the chosen key.
std::array<unsigned char, 8> KeyId(const CCodeSignature::Key& key) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(key.data(), key.size(), digest);
    std::array<unsigned char, 8> id;
    memcpy(id.data(), digest, id.size());
    return id;
}

// SHA-512 of the first `length` bytes of the file open as `fd`.
bool HashContent(int fd, uint64_t length, unsigned char* digest) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr) != 1)
        return false;
    // Reads in 64 KiB pieces with pread at explicit offsets, so the file position is left alone. A
    // length of 150000 reads 65536, 65536, then 18928 bytes. A length of 0 gives the digest of
    // empty input.
    std::vector<unsigned char> buffer(64 * 1024);
    uint64_t done = 0;
    while (done < length) {
        size_t want = length - done < buffer.size() ? static_cast<size_t>(length - done) : buffer.size();
        ssize_t got = pread(fd, buffer.data(), want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 before `length` is reached means the file is shorter than expected, and this
        // fails like an error. Only EINTR is retried.
        if (got <= 0)
            return false;
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(got));
        done += static_cast<uint64_t>(got);
    }
    unsigned int size = 0;
    return EVP_DigestFinal_ex(ctx.get(), digest, &size) == 1;
}

std::vector<unsigned char> Message(const unsigned char* keyId, uint64_t length, const unsigned char* digest) {
    // sizeof kContext counts the terminating zero byte, so that byte is part of the signed
    // message. The message is the context, then 8 key-id bytes, then the length as 8 little-endian
    // bytes, then the 64-byte digest.
    std::vector<unsigned char> message(kContext, kContext + sizeof kContext);
    message.insert(message.end(), keyId, keyId + 8);
    unsigned char le[8];
    PutLe(le, length, 8);
    message.insert(message.end(), le, le + 8);
    message.insert(message.end(), digest, digest + SHA512_DIGEST_LENGTH);
    return message;
}

// False for files shorter than one block and for files whose last block does not start with the
// magic; VerifyHandle reports both as TRUST_E_NOSIGNATURE.
bool ReadBlock(int fd, uint64_t size, unsigned char* block) {
    if (size < CCodeSignature::kBlockSize)
        return false;
    off_t at = static_cast<off_t>(size - CCodeSignature::kBlockSize);
    if (pread(fd, block, CCodeSignature::kBlockSize, at) != static_cast<ssize_t>(CCodeSignature::kBlockSize))
        return false;
    return memcmp(block, kMagic, sizeof kMagic) == 0;
}

} // namespace

// Digits are gathered until a separator, then flushed as one key. Runs of separators flush nothing
// and are accepted. Each key must be exactly 64 hex digits, and any other character fails. An
// empty list succeeds with no keys. Keys parsed before a failure stay in *keys.
bool CCodeSignature::ParseKeys(const std::string& hexList, std::vector<Key>* keys) {
    std::string digits;
    auto flush = [&]() {
        if (digits.empty())
            return true;
        if (digits.size() != 64)
            return false;
        Key key;
        for (size_t i = 0; i < 32; ++i)
            key[i] = static_cast<unsigned char>(std::stoi(digits.substr(2 * i, 2), nullptr, 16));
        keys->push_back(key);
        digits.clear();
        return true;
    };
    for (char c : hexList) {
        if (isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!flush())
                return false;
        } else {
            return false;
        }
    }
    return flush();
}

// Two lowercase digits per byte, 64 characters in all, which ParseKeys accepts.
std::string CCodeSignature::ToHex(const Key& key) {
    std::string hex;
    char two[3];
    for (unsigned char b : key) {
        snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

DWORD CCodeSignature::Verify(LPCSTR path) const {
    int fd = qvpn::OpenRegularFile(path);
    // A path that cannot be opened, or is not a regular file, is reported as an unreadable
    // subject.
    if (fd < 0)
        return TRUST_E_SUBJECT_FORM_UNKNOWN;
    DWORD result = VerifyHandle(fd);
    close(fd);
    return result;
}

bool CCodeSignature::Trusts(const Key& key) const {
    for (const Key& trusted : m_keys) {
        if (trusted == key)
            return true;
    }
    return false;
}

DWORD CCodeSignature::VerifyHandle(int fd) const {
    struct stat st;
    // The file type is checked again here because VerifyHandle can be called with any descriptor.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return TRUST_E_SUBJECT_FORM_UNKNOWN;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    unsigned char block[kBlockSize];
    if (!ReadBlock(fd, size, block))
        return TRUST_E_NOSIGNATURE;
    // The length field must equal the file size minus the block, so a block copied onto a file of
    // another size fails. The last 4 bytes must be zero.
    uint64_t length = GetLe(block + 20, 8);
    if (GetLe(block + 8, 4) != kVersion || length != size - kBlockSize || GetLe(block + 92, 4) != 0)
        return TRUST_E_BAD_DIGEST;
    const Key* signer = nullptr;
    // Only the first trusted key whose id matches is tried. A later key with the same id is never
    // checked.
    for (const Key& key : m_keys) {
        if (memcmp(KeyId(key).data(), block + 12, 8) == 0) {
            signer = &key;
            break;
        }
    }
    if (!signer)
        return CERT_E_UNTRUSTEDROOT;
    unsigned char digest[SHA512_DIGEST_LENGTH];
    // Only the bytes before the block are hashed, so the block itself is not covered.
    if (!HashContent(fd, length, digest))
        return TRUST_E_SUBJECT_FORM_UNKNOWN;
    // The message is rebuilt from the block's own key id and length, both of which were checked
    // above. Bytes 28 to 91 are the signature.
    std::vector<unsigned char> message = Message(block + 12, length, digest);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, signer->data(), signer->size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return TRUST_E_BAD_DIGEST;
    if (EVP_DigestVerify(ctx.get(), block + 28, 64, message.data(), message.size()) != 1)
        return TRUST_E_BAD_DIGEST;
    return 0;
}

// The seed is 32 random bytes, and the public key is derived from it.
bool CCodeSignature::GenerateKey(Key* privateSeed, Key* publicKey) {
    if (RAND_bytes(privateSeed->data(), static_cast<int>(privateSeed->size())) != 1)
        return false;
    return PublicKeyOf(*privateSeed, publicKey);
}

bool CCodeSignature::PublicKeyOf(const Key& privateSeed, Key* publicKey) {
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateSeed.data(), privateSeed.size()),
        EVP_PKEY_free);
    size_t length = publicKey->size();
    // Succeeds only when OpenSSL accepts the seed and returns exactly 32 bytes of public key.
    return pkey && EVP_PKEY_get_raw_public_key(pkey.get(), publicKey->data(), &length) == 1 && length == 32;
}

bool CCodeSignature::SignFile(const std::string& nativePath, const Key& privateSeed, std::string* error) {
    Key publicKey;
    if (!PublicKeyOf(privateSeed, &publicKey)) {
        *error = "invalid private key";
        return false;
    }
    // Only a regular file: opening a pipe for writing would wait for a reader for ever.
    struct stat st;
    // lstat turns away symlinks and special files before opening. The mode "r+" opens for update
    // without truncating, and glibc's "e" sets close-on-exec. The fstat below checks the opened
    // file itself, since the path may change between lstat and fopen.
    FilePtr f(lstat(nativePath.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? fopen(nativePath.c_str(), "r+be")
                                                                         : nullptr);
    if (!f || fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "cannot open " + nativePath;
        return false;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    unsigned char block[kBlockSize] = {};
    // An old block is removed only if its length field matches. Otherwise the trailing bytes count
    // as content and are signed with the rest. A signed file of 1096 bytes holding 1000 content
    // bytes is cut back to 1000.
    if (ReadBlock(fileno(f.get()), size, block) && GetLe(block + 20, 8) == size - kBlockSize) {
        if (ftruncate(fileno(f.get()), static_cast<off_t>(size - kBlockSize)) != 0) {
            *error = "cannot remove the old signature";
            return false;
        }
        size -= kBlockSize;
    }
    auto id = KeyId(publicKey);
    unsigned char digest[SHA512_DIGEST_LENGTH];
    if (!HashContent(fileno(f.get()), size, digest)) {
        *error = "cannot read " + nativePath;
        return false;
    }
    std::vector<unsigned char> message = Message(id.data(), size, digest);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateSeed.data(), privateSeed.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes, written straight into block bytes 28 to 91.
    size_t sigLength = 64;
    // The block is cleared first, so bytes 92 to 95 are zero and nothing from the old block
    // remains.
    memset(block, 0, sizeof block);
    if (!pkey || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), block + 28, &sigLength, message.data(), message.size()) != 1) {
        *error = "signing failed";
        return false;
    }
    memcpy(block, kMagic, sizeof kMagic);
    PutLe(block + 8, kVersion, 4);
    memcpy(block + 12, id.data(), 8);
    PutLe(block + 20, size, 8);
    // SEEK_END is the end after any truncation. fflush brings write errors out here, while the
    // file is still held open.
    if (fseeko(f.get(), 0, SEEK_END) != 0 || fwrite(block, 1, kBlockSize, f.get()) != kBlockSize ||
        fflush(f.get()) != 0) {
        *error = "cannot write " + nativePath;
        return false;
    }
    return true;
}
