#include "scan/Aes.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <memory>

namespace tessarel::scan {
namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacFree {
    void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

// The cipher object is fetched once; OpenSSL's objects are safe to share
// between threads once fetched.
const EVP_CIPHER* cbc() {
    static const EVP_CIPHER* cipher = EVP_aes_128_cbc();
    return cipher;
}

EVP_MAC* cmac() {
    static std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "CMAC", nullptr));
    return mac.get();
}

void crypt(const TAesKey& key, const TAesBlock& iv, std::span<std::uint8_t> data, bool encrypt) {
    if (data.size() % 16 != 0) throw TDecryptError();
    if (data.empty()) return;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        throw std::runtime_error("AES-128-CBC is not available");
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int out = 0;
    if (EVP_CipherUpdate(ctx.get(), data.data(), &out, data.data(), static_cast<int>(data.size())) != 1)
        throw std::runtime_error("AES-128-CBC failed");
    int tail = 0;
    EVP_CipherFinal_ex(ctx.get(), data.data() + out, &tail);
}

} // namespace

void Decrypt_AES128_CBC(const TAesKey& key, const TAesBlock& iv, std::span<std::uint8_t> data) {
    crypt(key, iv, data, false);
}

void Encrypt_AES128_CBC(const TAesKey& key, const TAesBlock& iv, std::span<std::uint8_t> data) {
    crypt(key, iv, data, true);
}

TAesBlock AES_CMAC(const TAesKey& key, std::span<const std::uint8_t> message) {
    EVP_MAC* mac = cmac();
    if (!mac) throw std::runtime_error("AES-CMAC is not available");
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(mac));
    char cipherName[] = "AES-128-CBC";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipherName, 0),
                           OSSL_PARAM_construct_end()};
    TAesBlock out{};
    std::size_t len = 0;
    if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), message.data(), message.size()) != 1 ||
        EVP_MAC_final(ctx.get(), out.data(), &len, out.size()) != 1 || len != out.size())
        throw std::runtime_error("AES-CMAC failed");
    return out;
}

} // namespace tessarel::scan
