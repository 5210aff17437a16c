/*
 * Loads the system's OpenSSL crypto library on first use, resolves a fixed set of its functions
 * into one static table and runs AES-128-CBC and AES-CMAC through that table. crypto() builds the
 * table at most once and hands it to every later caller; when the library or any symbol is
 * missing, each call throws instead. Decrypt and Encrypt share one routine that works in place
 * without padding. Wipe_Secret uses the library's cleanse when it loads and falls back to a
 * volatile loop when crypto() throws.
 */
#include "scan/Aes.h"

#include "platform/SharedLibrary.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <memory>

namespace tessarel::scan {
namespace {

// The cipher library is loaded when the first telegram is decrypted, not at
// start: most sessions never decrypt one.
struct Crypto {
    // Each pointer has the exact type of the OpenSSL function it is resolved from, so calls
    // through it are checked against the library's own declarations.
    decltype(&EVP_aes_128_cbc) aes_128_cbc;
    decltype(&EVP_CIPHER_CTX_new) cipher_ctx_new;
    decltype(&EVP_CIPHER_CTX_free) cipher_ctx_free;
    decltype(&EVP_CIPHER_CTX_set_padding) cipher_ctx_set_padding;
    decltype(&EVP_CipherInit_ex) cipher_init;
    decltype(&EVP_CipherUpdate) cipher_update;
    decltype(&EVP_CipherFinal_ex) cipher_final;
    decltype(&EVP_MAC_fetch) mac_fetch;
    decltype(&EVP_MAC_CTX_new) mac_ctx_new;
    decltype(&EVP_MAC_CTX_free) mac_ctx_free;
    decltype(&EVP_MAC_init) mac_init;
    decltype(&EVP_MAC_update) mac_update;
    decltype(&EVP_MAC_final) mac_final;
    decltype(&OSSL_PARAM_construct_utf8_string) param_utf8_string;
    decltype(&OSSL_PARAM_construct_end) param_end;
    decltype(&OPENSSL_cleanse) cleanse;
    // Fetched once and kept, like the library: shared between threads once fetched.
    const EVP_CIPHER* cbc = nullptr;
    // Left null when the library offers no CMAC; AES_CMAC then throws before touching any context.
    EVP_MAC* cmac = nullptr;
};

const Crypto& crypto() {
    // The lambda runs once under the language's rule for static locals, so concurrent first calls
    // share one load; a failed load is kept as null too, so later calls throw again without
    // retrying.
    static const Crypto* loaded = []() -> const Crypto* {
        void* library = platform::openSharedLibrary("libcrypto.so.3");
        if (!library) return nullptr;
        // Static so the returned pointer stays valid after the lambda returns.
        static Crypto c{};
        using platform::sharedSymbol;
        // One missing symbol fails the whole load, and the partly filled table is not returned.
        if (!sharedSymbol(library, "EVP_aes_128_cbc", c.aes_128_cbc) ||
            !sharedSymbol(library, "EVP_CIPHER_CTX_new", c.cipher_ctx_new) ||
            !sharedSymbol(library, "EVP_CIPHER_CTX_free", c.cipher_ctx_free) ||
            !sharedSymbol(library, "EVP_CIPHER_CTX_set_padding", c.cipher_ctx_set_padding) ||
            !sharedSymbol(library, "EVP_CipherInit_ex", c.cipher_init) ||
            !sharedSymbol(library, "EVP_CipherUpdate", c.cipher_update) ||
            !sharedSymbol(library, "EVP_CipherFinal_ex", c.cipher_final) ||
            !sharedSymbol(library, "EVP_MAC_fetch", c.mac_fetch) ||
            !sharedSymbol(library, "EVP_MAC_CTX_new", c.mac_ctx_new) ||
            !sharedSymbol(library, "EVP_MAC_CTX_free", c.mac_ctx_free) ||
            !sharedSymbol(library, "EVP_MAC_init", c.mac_init) ||
            !sharedSymbol(library, "EVP_MAC_update", c.mac_update) ||
            !sharedSymbol(library, "EVP_MAC_final", c.mac_final) ||
            !sharedSymbol(library, "OSSL_PARAM_construct_utf8_string", c.param_utf8_string) ||
            !sharedSymbol(library, "OSSL_PARAM_construct_end", c.param_end) ||
            !sharedSymbol(library, "OPENSSL_cleanse", c.cleanse))
            return nullptr;
        c.cbc = c.aes_128_cbc();
        c.cmac = c.mac_fetch(nullptr, "CMAC", nullptr);
        return &c;
    }();
    // Wipe_Secret catches this runtime_error to fall back to its own loop.
    if (!loaded) throw std::runtime_error("The cipher library (libcrypto.so.3) cannot be loaded");
    return *loaded;
}

// These deleters only run on contexts made through a table that loaded, so crypto() returns at
// once here.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { crypto().cipher_ctx_free(c); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX* c) const { crypto().mac_ctx_free(c); }
};

void crypt(const TAesKey& key, const TAesBlock& iv, std::span<std::uint8_t> data, bool encrypt) {
    // The size is checked before the library is loaded: 20 bytes throws TDecryptError even without
    // the library, and 0 bytes returns without loading it.
    if (data.size() % 16 != 0) throw TDecryptError();
    if (data.empty()) return;
    const Crypto& c = crypto();
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(c.cipher_ctx_new());
    if (!ctx || !c.cbc || c.cipher_init(ctx.get(), c.cbc, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        throw std::runtime_error("AES-128-CBC is not available");
    int out = 0, tail = 0;
    // With padding off and input and output at the same address, update writes every block in
    // place and final adds nothing, so out + tail must equal the size: 32 bytes give 32 + 0.
    if (c.cipher_ctx_set_padding(ctx.get(), 0) != 1 ||
        c.cipher_update(ctx.get(), data.data(), &out, data.data(), static_cast<int>(data.size())) != 1 ||
        c.cipher_final(ctx.get(), data.data() + out, &tail) != 1 || out + tail != static_cast<int>(data.size()))
        throw std::runtime_error("AES-128-CBC failed");
}

} // namespace

void Wipe_Secret(std::span<std::uint8_t> bytes) {
    // An empty span returns without loading the library.
    if (bytes.empty()) return;
    // The library's own wipe, which the compiler cannot leave out; the loop
    // through a volatile pointer does the same where the library is missing.
    try {
        crypto().cleanse(bytes.data(), bytes.size());
        return;
    } catch (const std::runtime_error&) {
    }
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}

void Decrypt_AES128_CBC(const TAesKey& key, const TAesBlock& iv, std::span<std::uint8_t> data) {
    crypt(key, iv, data, false);
}

void Encrypt_AES128_CBC(const TAesKey& key, const TAesBlock& iv, std::span<std::uint8_t> data) {
    crypt(key, iv, data, true);
}

TAesBlock AES_CMAC(const TAesKey& key, std::span<const std::uint8_t> message) {
    const Crypto& c = crypto();
    if (!c.cmac) throw std::runtime_error("AES-CMAC is not available");
    // The deleter frees the context on every path, including the throws below.
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(c.mac_ctx_new(c.cmac));
    // A writable array because the parameter constructor takes a non-const char pointer; the size
    // 0 passed with it lets the library take the string's own length.
    char cipherName[] = "AES-128-CBC";
    OSSL_PARAM params[] = {c.param_utf8_string(OSSL_MAC_PARAM_CIPHER, cipherName, 0), c.param_end()};
    TAesBlock out{};
    std::size_t len = 0;
    if (!ctx || c.mac_init(ctx.get(), key.data(), key.size(), params) != 1 ||
        c.mac_update(ctx.get(), message.data(), message.size()) != 1 ||
        c.mac_final(ctx.get(), out.data(), &len, out.size()) != 1 || len != out.size())
        throw std::runtime_error("AES-CMAC failed");
    return out;
}

} // namespace tessarel::scan
