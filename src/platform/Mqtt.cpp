/*
 * Connects to an MQTT broker through libmosquitto and OpenSSL, which library() loads at run time,
 * and offers publishing, subscribing and message delivery over that connection. connect builds the
 * client, sets up TLS through Impl::tlsContext, starts a network thread running Impl::loop and
 * waits for the broker's answer. The library's callbacks run on that thread and report into Impl's
 * state under its mutex, signalling the condition variable that connect, waitHandedOver and
 * subscribe wait on. The first failure recorded is kept in `ended` and read through lost().
 * disconnect, which the destructor also runs, stops and joins the thread before the client and the
 * TLS context are freed.
 */
#include "platform/Mqtt.h"

#include "platform/SharedLibrary.h"

#include <mosquitto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace tessarel::platform {
namespace {

// The client library and the TLS library are loaded at the first
// connection: most runs of the programs never speak MQTT, and linking them
// would cost every start.
struct Library {
    // Through decltype, each pointer takes the exact type of the declared function, so
    // sharedSymbol fills it and every call is type-checked against the headers.
    decltype(&mosquitto_lib_init) lib_init;
    decltype(&mosquitto_new) create;
    decltype(&mosquitto_destroy) destroy;
    decltype(&mosquitto_threaded_set) threaded_set;
    decltype(&mosquitto_void_option) void_option;
    decltype(&mosquitto_int_option) int_option;
    decltype(&mosquitto_max_inflight_messages_set) max_inflight;
    decltype(&mosquitto_username_pw_set) username_pw_set;
    decltype(&mosquitto_will_set) will_set;
    decltype(&mosquitto_connect_callback_set) connect_callback_set;
    decltype(&mosquitto_disconnect_callback_set) disconnect_callback_set;
    decltype(&mosquitto_message_callback_set) message_callback_set;
    decltype(&mosquitto_publish_callback_set) publish_callback_set;
    decltype(&mosquitto_subscribe_callback_set) subscribe_callback_set;
    decltype(&mosquitto_connect) connect;
    decltype(&mosquitto_loop) loop;
    decltype(&mosquitto_disconnect) disconnect;
    decltype(&mosquitto_publish) publish;
    decltype(&mosquitto_subscribe_multiple) subscribe_multiple;
    decltype(&mosquitto_strerror) strerror;
    decltype(&mosquitto_connack_string) connack_string;
    // TLS
    decltype(&TLS_client_method) tls_client_method;
    decltype(&SSL_CTX_new) ctx_new;
    decltype(&SSL_CTX_free) ctx_free;
    decltype(&SSL_CTX_get_cert_store) ctx_get_cert_store;
    decltype(&SSL_CTX_use_certificate) ctx_use_certificate;
    decltype(&SSL_CTX_use_PrivateKey) ctx_use_private_key;
    decltype(&SSL_CTX_check_private_key) ctx_check_private_key;
    decltype(&SSL_CTX_set_verify) ctx_set_verify;
    decltype(&SSL_CTX_get0_param) ctx_get0_param;
    decltype(&SSL_CTX_set_ex_data) ctx_set_ex_data;
    decltype(&SSL_CTX_get_ex_data) ctx_get_ex_data;
    decltype(&SSL_get_SSL_CTX) ssl_get_ctx;
    decltype(&SSL_get_ex_data_X509_STORE_CTX_idx) ssl_store_ctx_idx;
    decltype(&BIO_new_mem_buf) bio_new_mem_buf;
    decltype(&BIO_free) bio_free;
    decltype(&PEM_read_bio_X509) pem_read_x509;
    decltype(&PEM_read_bio_PrivateKey) pem_read_private_key;
    decltype(&X509_free) x509_free;
    decltype(&EVP_PKEY_free) pkey_free;
    decltype(&X509_STORE_add_cert) store_add_cert;
    decltype(&X509_VERIFY_PARAM_set1_host) param_set1_host;
    decltype(&X509_STORE_CTX_get_error) store_ctx_get_error;
    decltype(&X509_STORE_CTX_get_ex_data) store_ctx_get_ex_data;
    decltype(&X509_verify_cert_error_string) verify_error_string;
    decltype(&ERR_clear_error) err_clear;
};

// The libraries and all their symbols are loaded once, in a static initialiser that C++ runs only
// once even across threads. Later calls return the same result, so a failure is never retried, and
// `why` gets the stored reason only on failure.
const Library* library(std::string& why) {
    static std::string failure;
    static const Library* loaded = []() -> const Library* {
        void* mosq = openSharedLibrary("libmosquitto.so.1");
        void* ssl = openSharedLibrary("libssl.so.3");
        void* crypto = openSharedLibrary("libcrypto.so.3");
        // The message names the first missing library, checked in the order libmosquitto, libssl,
        // libcrypto.
        if (!mosq || !ssl || !crypto) {
            failure = std::string("the MQTT client library cannot be loaded (") +
                      (!mosq ? "libmosquitto.so.1" : !ssl ? "libssl.so.3" : "libcrypto.so.3") +
                      "): install the package libmosquitto1";
            return nullptr;
        }
        // Static, so the returned pointer stays valid for the rest of the process.
        static Library l{};
        const bool all =
            sharedSymbol(mosq, "mosquitto_lib_init", l.lib_init) && sharedSymbol(mosq, "mosquitto_new", l.create) &&
            sharedSymbol(mosq, "mosquitto_destroy", l.destroy) &&
            sharedSymbol(mosq, "mosquitto_threaded_set", l.threaded_set) &&
            sharedSymbol(mosq, "mosquitto_void_option", l.void_option) &&
            sharedSymbol(mosq, "mosquitto_int_option", l.int_option) &&
            sharedSymbol(mosq, "mosquitto_max_inflight_messages_set", l.max_inflight) &&
            sharedSymbol(mosq, "mosquitto_username_pw_set", l.username_pw_set) &&
            sharedSymbol(mosq, "mosquitto_will_set", l.will_set) &&
            sharedSymbol(mosq, "mosquitto_connect_callback_set", l.connect_callback_set) &&
            sharedSymbol(mosq, "mosquitto_disconnect_callback_set", l.disconnect_callback_set) &&
            sharedSymbol(mosq, "mosquitto_message_callback_set", l.message_callback_set) &&
            sharedSymbol(mosq, "mosquitto_publish_callback_set", l.publish_callback_set) &&
            sharedSymbol(mosq, "mosquitto_subscribe_callback_set", l.subscribe_callback_set) &&
            sharedSymbol(mosq, "mosquitto_connect", l.connect) && sharedSymbol(mosq, "mosquitto_loop", l.loop) &&
            sharedSymbol(mosq, "mosquitto_disconnect", l.disconnect) &&
            sharedSymbol(mosq, "mosquitto_publish", l.publish) &&
            sharedSymbol(mosq, "mosquitto_subscribe_multiple", l.subscribe_multiple) &&
            sharedSymbol(mosq, "mosquitto_strerror", l.strerror) &&
            sharedSymbol(mosq, "mosquitto_connack_string", l.connack_string) &&
            sharedSymbol(ssl, "TLS_client_method", l.tls_client_method) && sharedSymbol(ssl, "SSL_CTX_new", l.ctx_new) &&
            sharedSymbol(ssl, "SSL_CTX_free", l.ctx_free) &&
            sharedSymbol(ssl, "SSL_CTX_get_cert_store", l.ctx_get_cert_store) &&
            sharedSymbol(ssl, "SSL_CTX_use_certificate", l.ctx_use_certificate) &&
            sharedSymbol(ssl, "SSL_CTX_use_PrivateKey", l.ctx_use_private_key) &&
            sharedSymbol(ssl, "SSL_CTX_check_private_key", l.ctx_check_private_key) &&
            sharedSymbol(ssl, "SSL_CTX_set_verify", l.ctx_set_verify) &&
            sharedSymbol(ssl, "SSL_CTX_get0_param", l.ctx_get0_param) &&
            sharedSymbol(ssl, "SSL_CTX_set_ex_data", l.ctx_set_ex_data) &&
            sharedSymbol(ssl, "SSL_CTX_get_ex_data", l.ctx_get_ex_data) &&
            sharedSymbol(ssl, "SSL_get_SSL_CTX", l.ssl_get_ctx) &&
            sharedSymbol(ssl, "SSL_get_ex_data_X509_STORE_CTX_idx", l.ssl_store_ctx_idx) &&
            sharedSymbol(crypto, "BIO_new_mem_buf", l.bio_new_mem_buf) && sharedSymbol(crypto, "BIO_free", l.bio_free) &&
            sharedSymbol(crypto, "PEM_read_bio_X509", l.pem_read_x509) &&
            sharedSymbol(crypto, "PEM_read_bio_PrivateKey", l.pem_read_private_key) &&
            sharedSymbol(crypto, "X509_free", l.x509_free) && sharedSymbol(crypto, "EVP_PKEY_free", l.pkey_free) &&
            sharedSymbol(crypto, "X509_STORE_add_cert", l.store_add_cert) &&
            sharedSymbol(crypto, "X509_VERIFY_PARAM_set1_host", l.param_set1_host) &&
            sharedSymbol(crypto, "X509_STORE_CTX_get_error", l.store_ctx_get_error) &&
            sharedSymbol(crypto, "X509_STORE_CTX_get_ex_data", l.store_ctx_get_ex_data) &&
            sharedSymbol(crypto, "X509_verify_cert_error_string", l.verify_error_string) &&
            sharedSymbol(crypto, "ERR_clear_error", l.err_clear);
        if (!all) {
            failure = "the MQTT client library lacks a function this program needs (libmosquitto 2.0 or later)";
            return nullptr;
        }
        // mosquitto_lib_init runs once here, before connect makes any client.
        l.lib_init();
        return &l;
    }();
    if (!loaded) why = failure;
    return loaded;
}

// What a refused certificate check means to a user.
std::string verifyReason(const Library& l, int code, const std::string& host) {
    std::string what;
    // Groups OpenSSL's verification codes into a few causes a user can act on, and adds OpenSSL's
    // own text for the code after a colon.
    switch (code) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        what = "the broker's certificate is not signed by a trusted CA (unknown CA)";
        break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
        what = "the broker's certificate is not made out to " + host + " (name mismatch)";
        break;
    case X509_V_ERR_CERT_HAS_EXPIRED: what = "the broker's certificate has expired"; break;
    case X509_V_ERR_CERT_NOT_YET_VALID: what = "the broker's certificate is not valid yet"; break;
    default: what = "the broker's certificate is refused"; break;
    }
    return what + ": " + l.verify_error_string(code);
}

// Deleter for unique_ptr<BIO>. It carries the library table because BIO_free can be reached only
// through it.
struct BioFree {
    const Library* l;
    void operator()(BIO* b) const { l->bio_free(b); }
};

// connect raises keep-alive values from 1 to 4 seconds to this.
constexpr int kLeastKeepAlive = 5;

// OpenSSL's passphrase callback: copies at most `size` bytes of the password into buffer and
// returns how many, so a longer password is cut to fit. The third argument is ignored.
int passwordCallback(char* buffer, int size, int, void* user) {
    const auto* password = static_cast<const std::string*>(user);
    const int n = static_cast<int>(std::min<std::size_t>(password->size(), static_cast<std::size_t>(size)));
    std::memcpy(buffer, password->data(), static_cast<std::size_t>(n));
    return n;
}

} // namespace

// Each failure kind has a short fixed name, and a value outside the enum gives "unknown".
const char* mqttFailureName(MqttFailure failure) {
    switch (failure) {
    case MqttFailure::None: return "none";
    case MqttFailure::Library: return "library";
    case MqttFailure::Unreachable: return "unreachable";
    case MqttFailure::Tls: return "tls";
    case MqttFailure::Refused: return "refused";
    case MqttFailure::Lost: return "lost";
    }
    return "unknown";
}

// Shared by the caller's thread and the network thread. The fields from mutex to handler are read
// and written only under mutex, while the loop and the callbacks read stop and leaving without it.
struct MqttClient::Impl {
    const Library* l = nullptr;
    mosquitto* m = nullptr;
    SSL_CTX* ctx = nullptr;
    std::string host;

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool answered = false;   // CONNACK or failure
    bool isConnected = false;
    MqttOutcome ended;       // why the connection ended (or never came)
    int verifyError = 0;     // first certificate check that failed
    // Message ids of publishes not yet acknowledged; waitHandedOver waits for this set to empty.
    std::set<int> unacknowledged;
    // Message ids of subscribe requests still waiting for their SUBACK.
    std::set<int> subscribing;
    bool subscriptionRefused = false;
    std::function<void(const MqttMessage&)> handler;

    std::atomic<bool> stop{false};
    std::atomic<bool> leaving{false}; // disconnect() was asked for
    std::thread thread;

    // Only the first failure is kept in ended, so a later, more general report such as a lost
    // connection cannot hide the cause. answered is set so that a connect waiting for the CONNACK
    // wakes.
    void fail(MqttFailure kind, std::string reason) {
        std::lock_guard lock(mutex);
        if (ended.failure == MqttFailure::None) ended = {kind, std::move(reason)};
        isConnected = false;
        answered = true;
        changed.notify_all();
    }

    MqttOutcome tlsContext(const MqttOptions& o);
    void loop();

    static Impl& of(void* obj) { return *static_cast<Impl*>(obj); }
    // A non-zero rc is the broker's CONNACK refusal. Setting stop ends the network loop.
    static void onConnect(mosquitto*, void* obj, int rc) {
        Impl& self = of(obj);
        if (rc != 0) {
            self.fail(MqttFailure::Refused, std::string("the broker refused the connection: ") + self.l->connack_string(rc));
            self.stop = true;
            return;
        }
        std::lock_guard lock(self.mutex);
        self.isConnected = true;
        self.answered = true;
        self.changed.notify_all();
    }
    static void onDisconnect(mosquitto*, void* obj, int rc) {
        Impl& self = of(obj);
        // rc 0 is a disconnect this client sent. leaving also covers a close that disconnect()
        // asked for but that the library reports with another code.
        if (rc == 0 || self.leaving) { // asked for
            std::lock_guard lock(self.mutex);
            self.isConnected = false;
            self.changed.notify_all();
            return;
        }
        self.lostWith(rc);
    }
    static void onPublish(mosquitto*, void* obj, int mid) {
        Impl& self = of(obj);
        std::lock_guard lock(self.mutex);
        // Ids that publish did not record are ignored, and waiters are woken only when the last
        // outstanding publish is acknowledged.
        if (self.unacknowledged.erase(mid) > 0 && self.unacknowledged.empty()) self.changed.notify_all();
    }
    static void onSubscribe(mosquitto*, void* obj, int mid, int count, const int* granted) {
        Impl& self = of(obj);
        std::lock_guard lock(self.mutex);
        for (int i = 0; i < count; ++i)
            if (granted[i] == 0x80) self.subscriptionRefused = true;
        self.subscribing.erase(mid);
        self.changed.notify_all();
    }
    static void onMessage(mosquitto*, void* obj, const mosquitto_message* message) {
        Impl& self = of(obj);
        // The handler is copied under the lock and called outside it. onMessage can therefore
        // replace it meanwhile, and the handler may call publish, which takes the same mutex.
        std::function<void(const MqttMessage&)> handler;
        {
            std::lock_guard lock(self.mutex);
            handler = self.handler;
        }
        if (!handler) return;
        MqttMessage msg;
        msg.topic = message->topic ? message->topic : "";
        // An empty payload leaves msg.payload empty instead of copying from a possibly null
        // pointer.
        if (message->payload && message->payloadlen > 0)
            msg.payload.assign(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen));
        msg.qos = message->qos;
        msg.retained = message->retain;
        handler(msg);
    }
    // Static because OpenSSL takes a plain function. It finds the Impl through slot 0 of the
    // SSL_CTX's ex_data, set in tlsContext. It returns ok unchanged, so it never alters OpenSSL's
    // verdict and only records the first error code for lostWith to explain.
    static int onVerify(int ok, X509_STORE_CTX* store) {
        // Called by the TLS library with the global library loaded.
        std::string ignored;
        const Library* l = library(ignored);
        if (ok || !l) return ok;
        SSL* ssl = static_cast<SSL*>(l->store_ctx_get_ex_data(store, l->ssl_store_ctx_idx()));
        if (!ssl) return ok;
        auto* self = static_cast<Impl*>(l->ctx_get_ex_data(l->ssl_get_ctx(ssl), 0));
        if (!self) return ok;
        std::lock_guard lock(self->mutex);
        if (self->verifyError == 0) self->verifyError = l->store_ctx_get_error(store);
        return ok;
    }

    // Picks the most specific reason: a recorded certificate error first, then a TLS error code,
    // then whether the CONNACK had arrived. It reads the state under the lock but calls fail only
    // after releasing it, because fail takes the same non-recursive mutex.
    void lostWith(int rc) {
        int verify = 0;
        bool wasConnected = false;
        {
            std::lock_guard lock(mutex);
            verify = verifyError;
            wasConnected = isConnected;
        }
        if (verify != 0) fail(MqttFailure::Tls, "the TLS handshake failed: " + verifyReason(*l, verify, host));
        else if (rc == MOSQ_ERR_TLS) fail(MqttFailure::Tls, "the TLS handshake with the broker failed");
        else if (!wasConnected)
            fail(MqttFailure::Lost, std::string("the broker closed the connection before answering: ") + l->strerror(rc));
        else fail(MqttFailure::Lost, std::string("the connection to the broker was lost: ") + l->strerror(rc));
    }
};

MqttOutcome MqttClient::Impl::tlsContext(const MqttOptions& o) {
    ctx = l->ctx_new(l->tls_client_method());
    if (!ctx) return {MqttFailure::Tls, "the TLS library cannot make a context"};
    // Slot 0 of the context's ex_data points back to this Impl, for onVerify to find.
    l->ctx_set_ex_data(ctx, 0, this);
    auto bio = [&](const std::string& pem) {
        // A memory BIO reads the PEM text in place without copying it, so the string must outlive
        // the returned BIO.
        return std::unique_ptr<BIO, BioFree>(l->bio_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BioFree{l});
    };
    if (o.tls.verifyBroker) {
        auto in = bio(o.tls.trustedPem);
        int added = 0;
        // Certificates are read until PEM reading fails at the end of the text, and each is added
        // to the context's store. The store keeps its own reference, so the local one is freed.
        while (X509* cert = l->pem_read_x509(in.get(), nullptr, nullptr, nullptr)) {
            l->store_add_cert(l->ctx_get_cert_store(ctx), cert);
            l->x509_free(cert);
            ++added;
        }
        // Reaching the end of the PEM text leaves an error on OpenSSL's error queue, and clearing
        // it keeps a later call from reporting it.
        l->err_clear();
        if (added == 0) return {MqttFailure::Tls, "no CA or server certificate to check the broker with"};
        l->ctx_set_verify(ctx, SSL_VERIFY_PEER, &Impl::onVerify);
        // The name checked is o.host, not o.address, so a broker reached at an IP address is still
        // checked against its name.
        if (l->param_set1_host(l->ctx_get0_param(ctx), o.host.c_str(), o.host.size()) != 1)
            return {MqttFailure::Tls, "the broker's name cannot be checked: " + o.host};
    } else {
        // With verifyBroker off, any broker certificate is accepted.
        l->ctx_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    }
    // Giving either the certificate or the key requires both, because an empty one fails to parse
    // below.
    if (!o.tls.certificatePem.empty() || !o.tls.keyPem.empty()) {
        auto certIn = bio(o.tls.certificatePem);
        X509* cert = l->pem_read_x509(certIn.get(), nullptr, nullptr, nullptr);
        if (!cert) {
            l->err_clear();
            return {MqttFailure::Tls, "the client certificate is not a PEM certificate"};
        }
        const int used = l->ctx_use_certificate(ctx, cert);
        l->x509_free(cert);
        if (used != 1) return {MqttFailure::Tls, "the client certificate cannot be used"};
        auto keyIn = bio(o.tls.keyPem);
        // The callback gets a local copy, which is zeroed right after reading so the password does
        // not stay in it.
        std::string password = o.tls.keyPassword;
        EVP_PKEY* key = l->pem_read_private_key(keyIn.get(), nullptr, &passwordCallback, &password);
        std::fill(password.begin(), password.end(), '\0');
        if (!key) {
            l->err_clear();
            // An encrypted key's PEM text contains "ENCRYPTED", which tells a password problem
            // apart from text that is not a key.
            const bool encrypted = o.tls.keyPem.find("ENCRYPTED") != std::string::npos;
            return {MqttFailure::Tls, encrypted ? (o.tls.keyPassword.empty()
                                                       ? "the client key is encrypted and no key password is given"
                                                       : "the client key cannot be decrypted: wrong key password")
                                                : "the client key is not a PEM private key"};
        }
        const int keyUsed = l->ctx_use_private_key(ctx, key);
        l->pkey_free(key);
        // ctx_check_private_key confirms that the key matches the certificate set just before.
        if (keyUsed != 1 || l->ctx_check_private_key(ctx) != 1) {
            l->err_clear();
            return {MqttFailure::Tls, "the client key does not belong to the client certificate"};
        }
    }
    return {};
}

void MqttClient::Impl::loop() {
    while (!stop) {
        // Each round waits at most 50 ms, so the loop sees stop within about that time.
        const int rc = l->loop(m, 50, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            // Errors that come after stop or leaving was set belong to the requested shutdown and
            // are not reported.
            if (!stop && !leaving) lostWith(rc);
            return;
        }
    }
}

MqttClient::MqttClient() : impl_(std::make_unique<Impl>()) {}

MqttClient::~MqttClient() {
    // disconnect joins the network thread first, so no callback can run while the client and the
    // context are freed.
    disconnect();
    if (impl_->m) impl_->l->destroy(impl_->m);
    if (impl_->ctx) impl_->l->ctx_free(impl_->ctx);
}

MqttOutcome MqttClient::connect(const MqttOptions& o, std::chrono::milliseconds timeout) {
    Impl& d = *impl_;
    std::string why;
    d.l = library(why);
    if (!d.l) return {MqttFailure::Library, why};
    const Library& l = *d.l;
    d.host = o.host;
    // Without a client identifier the library makes one up and requires a clean session, so
    // cleanSession is forced to true. &d is the obj that every callback receives.
    d.m = l.create(o.clientId.empty() ? nullptr : o.clientId.c_str(), o.cleanSession || o.clientId.empty(), &d);
    if (!d.m) return {MqttFailure::Library, "the MQTT client cannot be made (client identifier or memory)"};
    // Tells the library that the loop runs on a thread of this program's own, started below.
    l.threaded_set(d.m, true);
    l.int_option(d.m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // 0 removes the limit on messages in flight, so publishes are not queued behind unacknowledged
    // ones.
    l.max_inflight(d.m, 0);
    l.connect_callback_set(d.m, &Impl::onConnect);
    l.disconnect_callback_set(d.m, &Impl::onDisconnect);
    l.publish_callback_set(d.m, &Impl::onPublish);
    l.subscribe_callback_set(d.m, &Impl::onSubscribe);
    l.message_callback_set(d.m, &Impl::onMessage);
    if (o.username && l.username_pw_set(d.m, o.username->c_str(), o.password ? o.password->c_str() : nullptr) !=
                          MOSQ_ERR_SUCCESS)
        return {MqttFailure::Library, "the user name or password is refused by the client library"};
    if (o.will && l.will_set(d.m, o.will->topic.c_str(), static_cast<int>(o.will->payload.size()),
                             o.will->payload.data(), o.will->qos, o.will->retained) != MOSQ_ERR_SUCCESS)
        return {MqttFailure::Library, "the last will is refused by the client library (topic \"" + o.will->topic + "\")"};
    if (o.tls.enabled) {
        if (MqttOutcome tls = d.tlsContext(o); !tls.ok()) return tls;
        // The context built above goes to the library as it is, without the library adding its
        // default settings.
        l.int_option(d.m, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        l.void_option(d.m, MOSQ_OPT_SSL_CTX, d.ctx);
    }
    // When given, address is where to connect, while host stays the name that the certificate is
    // checked against.
    const std::string& address = o.address.empty() ? o.host : o.address;
    // The library takes no keep-alive between 1 and 4 seconds: the least it takes instead.
    const int keepAlive = o.keepAliveSeconds > 0 && o.keepAliveSeconds < kLeastKeepAlive ? kLeastKeepAlive : o.keepAliveSeconds;
    const int rc = l.connect(d.m, address.c_str(), o.port, keepAlive);
    const std::string where = address + ":" + std::to_string(o.port);
    // MOSQ_ERR_ERRNO means errno holds the system's reason, such as a refused connection.
    if (rc == MOSQ_ERR_ERRNO)
        return {MqttFailure::Unreachable, "the broker at " + where + " cannot be reached: " + std::strerror(errno)};
    if (rc == MOSQ_ERR_EAI) return {MqttFailure::Unreachable, "the broker's name " + address + " cannot be resolved"};
    if (rc == MOSQ_ERR_INVAL)
        return {MqttFailure::Library, "the client library refuses the connection settings (port " +
                                          std::to_string(o.port) + ", keep-alive " + std::to_string(keepAlive) + " s)"};
    // A TLS error at connect goes through lostWith, so that a certificate error recorded by
    // onVerify is explained, and lost() returns what it recorded.
    if (rc == MOSQ_ERR_TLS) {
        d.lostWith(rc);
        return lost();
    }
    if (rc != MOSQ_ERR_SUCCESS)
        return {MqttFailure::Unreachable, "the broker at " + where + " cannot be reached: " + l.strerror(rc)};
    // The thread holds d by reference, and the Impl outlives it because disconnect joins it before
    // the destructor frees anything.
    d.thread = std::thread([&d] { d.loop(); });
    std::unique_lock lock(d.mutex);
    // fail also sets answered, so on a time-out nothing has been recorded yet and ended gets the
    // time-out reason. The network thread keeps running.
    if (!d.changed.wait_for(lock, timeout, [&] { return d.answered; }))
        d.ended = {MqttFailure::Lost, "the broker at " + where + " did not answer the connection in time"};
    if (d.isConnected) return {};
    return d.ended;
}

bool MqttClient::connected() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->isConnected;
}

MqttOutcome MqttClient::lost() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->ended;
}

bool MqttClient::publish(const std::string& topic, const std::string& payload, int qos, bool retained) {
    Impl& d = *impl_;
    if (!d.m || !connected()) return false;
    int mid = 0;
    // The acknowledgement may come before the identifier is recorded: hold the lock across.
    std::lock_guard lock(d.mutex);
    const int rc = d.l->publish(d.m, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos, retained);
    if (rc != MOSQ_ERR_SUCCESS) return false;
    d.unacknowledged.insert(mid);
    return true;
}

bool MqttClient::waitHandedOver(std::chrono::milliseconds timeout) {
    Impl& d = *impl_;
    std::unique_lock lock(d.mutex);
    // Wakes when every publish is acknowledged or the connection drops, and returns true only in
    // the first case, so a time-out also gives false.
    return d.changed.wait_for(lock, timeout, [&] { return d.unacknowledged.empty() || !d.isConnected; }) &&
           d.unacknowledged.empty();
}

MqttOutcome MqttClient::subscribe(const std::vector<std::string>& filters, int qos, std::chrono::milliseconds timeout) {
    Impl& d = *impl_;
    if (!d.m || !connected()) return {MqttFailure::Lost, "not connected to the broker"};
    if (filters.empty()) return {};
    std::vector<char*> list;
    // The library takes non-const char pointers, and the strings in filters stay alive for the
    // whole call.
    for (const auto& f : filters) list.push_back(const_cast<char*>(f.c_str()));
    // The lock is taken before sending, so onSubscribe cannot handle the SUBACK before mid is
    // recorded in subscribing.
    std::unique_lock lock(d.mutex);
    int mid = 0;
    const int rc = d.l->subscribe_multiple(d.m, &mid, static_cast<int>(list.size()), list.data(), qos, 0, nullptr);
    if (rc != MOSQ_ERR_SUCCESS)
        return {MqttFailure::Refused, std::string("the subscription cannot be sent: ") + d.l->strerror(rc)};
    d.subscribing.insert(mid);
    // Fails when the wait times out, or when the connection dropped while mid was still
    // outstanding.
    if (!d.changed.wait_for(lock, timeout, [&] { return !d.subscribing.count(mid) || !d.isConnected; }) ||
        d.subscribing.count(mid))
        return {MqttFailure::Lost, "the broker did not acknowledge the subscription in time"};
    if (d.subscriptionRefused) return {MqttFailure::Refused, "the broker refused a subscription"};
    return {};
}

void MqttClient::onMessage(std::function<void(const MqttMessage&)> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void MqttClient::disconnect() {
    Impl& d = *impl_;
    if (!d.m) return;
    // Setting leaving first makes onDisconnect and loop treat the close as asked for, not as a
    // lost connection.
    d.leaving = true;
    if (connected()) d.l->disconnect(d.m);
    // Let the network thread send the DISCONNECT before it stops.
    if (d.thread.joinable()) {
        // Waits up to 10 × 10 ms = 100 ms for onDisconnect to clear isConnected before the loop is
        // stopped.
        for (int i = 0; i < 10 && connected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        d.stop = true;
        d.thread.join();
    }
    std::lock_guard lock(d.mutex);
    // Cleared again in case the wait ran out before onDisconnect came.
    d.isConnected = false;
}

} // namespace tessarel::platform
