/*
 * Seals small secrets with AES-256-GCM under a 32-byte key kept as hex text in a key store. A blob
 * is the 4-byte magic and a version byte, a 12-byte nonce, the ciphertext and a 16-byte tag; the
 * header is authenticated as additional data. Protect takes the key from the primary store, or
 * makes one, and turns to the fallback store only when that fails. Unprotect tries the existing
 * key of each store in turn and never creates one. ProtectUserData and UnprotectUserData use the
 * keyring as primary and a key file at the default path as fallback.
 */
#include "platform/services/DataProtection.h"

#include "platform/base/Hex.h"
#include "platform/services/FileKeyStore.h"
#include "platform/services/SecretServiceKeyStore.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <set>

namespace qvpn {

namespace {

const char kMagic[4] = {'Q', 'V', 'D', 'P'};
const unsigned char kVersion = 1;
const size_t kHeader = sizeof kMagic + 1;
const size_t kNonce = 12;
const size_t kTag = 16;
const size_t kKey = 32;

// The stored key: its hex digits, perhaps with a line end.
bool KeyFromText(std::string text, std::string& key) {
    // Trailing CR and LF are dropped. The rest must be exactly 64 hex digits.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.size() == 2 * kKey && HexDecode(text, key);
}

struct CipherContext {
    // The context may be null if allocation fails, and every user checks it before use.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Once per process and refused key: otherwise remembered passwords would just stop working.
void ReportRefusal(const std::string& refusal) {
    // Refusal texts already printed are kept in a mutex-guarded set, so each distinct text is
    // printed once per process. An empty text gets generic wording.
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (!reported.insert(refusal).second)
        return;
    fprintf(stderr,
            "Quorilan VPN: %s. A password remembered under it is lost: type it once more when you log in "
            "and it is kept under a fresh key. If others could read that key, change your password.\n",
            refusal.empty() ? "a data-protection key is not used" : refusal.c_str());
}

} // namespace

bool DataProtection::Seal(const std::string& key, const std::string& plain, std::string& blob) {
    // The size cap keeps plain.size() within int for the EVP_EncryptUpdate cast.
    if (key.size() != kKey || plain.size() > 0x7FFFFFF0)
        return false;
    // The output is sealed in place. A 10-byte plaintext gives 5 + 12 + 10 + 16 = 43 bytes.
    std::string out(kHeader + kNonce + plain.size() + kTag, '\0');
    memcpy(out.data(), kMagic, sizeof kMagic);
    out[sizeof kMagic] = static_cast<char>(kVersion);
    unsigned char* nonce = reinterpret_cast<unsigned char*>(out.data() + kHeader);
    unsigned char* cipher = nonce + kNonce;
    // Each seal draws a new random nonce, so sealing the same text twice gives different blobs.
    if (RAND_bytes(nonce, kNonce) != 1)
        return false;
    CipherContext c;
    int n = 0, final = 0;
    // The update with a null output feeds the 5-byte header in as additional data, so an altered
    // magic or version makes Open fail. In GCM the final step writes no bytes.
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, Bytes(key), nonce) != 1 ||
        EVP_EncryptUpdate(c.ctx, nullptr, &n, Bytes(out), kHeader) != 1 ||
        EVP_EncryptUpdate(c.ctx, cipher, &n, Bytes(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(c.ctx, cipher + n, &final) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTag, cipher + plain.size()) != 1)
        return false;
    // `blob` changes only on success.
    blob.swap(out);
    return true;
}

bool DataProtection::Open(const std::string& key, const std::string& blob, std::string& plain) {
    // The smallest accepted blob is 33 bytes, which holds an empty plaintext. The upper cap keeps
    // cipherLength within int.
    if (key.size() != kKey || blob.size() < kHeader + kNonce + kTag || memcmp(blob.data(), kMagic, 4) != 0 ||
        static_cast<unsigned char>(blob[4]) != kVersion || blob.size() > 0x7FFFFFF0)
        return false;
    const unsigned char* nonce = Bytes(blob) + kHeader;
    const unsigned char* cipher = nonce + kNonce;
    size_t cipherLength = blob.size() - kHeader - kNonce - kTag;
    std::string out(cipherLength, '\0');
    CipherContext c;
    int n = 0, final = 0;
    unsigned char tag[kTag];
    // The tag must be set before DecryptFinal, which checks it and fails on any change to the
    // header, nonce, ciphertext or tag.
    memcpy(tag, cipher + cipherLength, kTag);
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, Bytes(key), nonce) == 1 &&
              EVP_DecryptUpdate(c.ctx, nullptr, &n, Bytes(blob), kHeader) == 1 &&
              EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &n, cipher,
                                static_cast<int>(cipherLength)) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTag, tag) == 1 &&
              EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &final) == 1;
    if (!ok) {
        // Whatever was decrypted is wiped, and `plain` is left untouched.
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    plain.swap(out);
    return true;
}

bool DataProtection::KeyFrom(SecretKeyStore& store, std::string& key, bool create) {
    std::string text;
    SecretKeyStore::Result result = store.Load(text);
    // Stored text that is malformed fails here, and no fresh key is made in that case.
    if (result == SecretKeyStore::Result::Found)
        return KeyFromText(text, key);
    if (result == SecretKeyStore::Result::Refused) {
        ReportRefusal(store.Refusal());
        // What was protected under it is lost either way; a fresh key lets protection work again.
        if (create && store.Discard())
            result = SecretKeyStore::Result::Missing;
    }
    // Only Missing, or a Refused key that the store discarded, leads to a new key when `create` is
    // set. Every other result fails.
    if (result != SecretKeyStore::Result::Missing || !create)
        return false;
    std::string fresh(kKey, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), kKey) != 1)
        return false;
    if (!store.Save(HexEncode(fresh)))
        return false;
    // Another process may have stored its key first: use what the store holds now.
    if (store.Load(text) != SecretKeyStore::Result::Found || !KeyFromText(text, key))
        return false;
    return true;
}

bool DataProtection::Protect(const std::string& plain, std::string& blob) {
    std::string key;
    // The fallback store is asked only when the primary yields no key. The key buffer is wiped
    // whatever the outcome.
    bool ok = KeyFrom(m_primary, key, true) || KeyFrom(m_fallback, key, true);
    ok = ok && Seal(key, plain, blob);
    OPENSSL_cleanse(key.data(), key.size());
    return ok;
}

bool DataProtection::Unprotect(const std::string& blob, std::string& plain) {
    // Either store may hold the key the blob was made under (the keyring may have been away).
    for (SecretKeyStore* store : {&m_primary, &m_fallback}) {
        std::string key;
        if (KeyFrom(*store, key, false)) {
            bool ok = Open(key, blob, plain);
            OPENSSL_cleanse(key.data(), key.size());
            if (ok)
                return true;
        }
    }
    return false;
}

bool ProtectUserData(const std::string& plain, std::string& blob) {
    SecretServiceKeyStore keyring;
    FileKeyStore file(FileKeyStore::DefaultPath());
    return DataProtection(keyring, file).Protect(plain, blob);
}

bool UnprotectUserData(const std::string& blob, std::string& plain) {
    SecretServiceKeyStore keyring;
    FileKeyStore file(FileKeyStore::DefaultPath());
    return DataProtection(keyring, file).Unprotect(blob, plain);
}

} // namespace qvpn
