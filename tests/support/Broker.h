#pragma once
// A real MQTT broker for a test: Mosquitto on a free port of the loopback
// address, with a configuration of the test's own (anonymous, users with
// passwords, TLS with certificates the test made), stopped with the test.
// Also the certificates: a CA, a server certificate for a given name (and
// one that expired), client
// certificates (one key encrypted with a password), and a second CA that
// signed nothing the broker shows.
#include "TempDir.h"
#include "support/Spawn.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tessarel::test {

// A port of 127.0.0.1 that was free a moment ago.
inline int freeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool acceptsConnections(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Certificates made with the openssl command (EC keys: made at once).
struct TestCertificates {
    TempDir dir;
    std::string keyPassword = "k3y-pass";
    bool made = false;

    explicit TestCertificates(const std::string& serverName) {
        const std::string d = "'" + dir.path().string() + "'";
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1";
        const std::string script =
            "set -e; cd " + d + "; exec 2>openssl.log\n"
            "openssl req -x509 " + key + " -nodes -keyout ca.key -out ca.crt -days 30 -subj '/CN=Test CA'\n"
            "openssl req -x509 " + key + " -nodes -keyout other-ca.key -out other-ca.crt -days 30 -subj '/CN=Other CA'\n"
            "openssl req " + key + " -nodes -keyout server.key -out server.csr -subj '/CN=" + serverName + "'\n"
            "printf 'subjectAltName=DNS:" + serverName + "\\n' > server.ext\n"
            "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 30 "
            "-extfile server.ext\n"
            "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out expired.crt -days -1 "
            "-extfile server.ext\n"
            // The converter's client key is encrypted with a password; the subscriber's is not.
            "openssl req " + key + " -passout pass:" + keyPassword + " -keyout client.key -out client.csr -subj '/CN=converter'\n"
            "openssl x509 -req -in client.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out client.crt -days 30\n"
            "openssl req " + key + " -nodes -keyout sub.key -out sub.csr -subj '/CN=subscriber'\n"
            "openssl x509 -req -in sub.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out sub.crt -days 30\n";
        made = std::system(("bash -c \"$(cat <<'EOF'\n" + script + "EOF\n)\"").c_str()) == 0;
    }
    std::filesystem::path operator/(const std::string& name) const { return dir.path() / name; }
};

class TestBroker {
public:
    struct Config {
        std::vector<std::pair<std::string, std::string>> users; // none: anonymous
        const TestCertificates* tls = nullptr;                   // TLS with client certificates
        const char* serverCertificate = "server.crt";            // of `tls`: "expired.crt" ran out yesterday
    };

    explicit TestBroker(const Config& config) {
        port_ = freeLoopbackPort();
        // Started by root, the broker would leave for the account "mosquitto",
        // which may not read the test's files: it stays with the test's account.
        const passwd* account = ::getpwuid(::getuid());
        std::string conf = "listener " + std::to_string(port_) + " 127.0.0.1\npersistence false\nuser " +
                           std::string(account ? account->pw_name : "root") + "\n";
        if (config.users.empty()) {
            conf += "allow_anonymous true\n";
        } else {
            const std::string file = (dir_ / "passwords").string();
            for (std::size_t i = 0; i < config.users.size(); ++i)
                std::system(("mosquitto_passwd -b " + std::string(i == 0 ? "-c " : "") + "'" + file + "' '" +
                             config.users[i].first + "' '" + config.users[i].second + "' >/dev/null 2>&1")
                                .c_str());
            conf += "allow_anonymous false\npassword_file " + file + "\n";
        }
        if (config.tls) {
            conf += "cafile " + (*config.tls / "ca.crt").string() + "\ncertfile " + (*config.tls / config.serverCertificate).string() +
                    "\nkeyfile " + (*config.tls / "server.key").string() + "\nrequire_certificate true\n";
        }
        dir_.write("mosquitto.conf", conf);
        pid_ = Spawn_Quiet({"/usr/sbin/mosquitto", "-c", (dir_ / "mosquitto.conf").string()});
        for (int i = 0; i < 250 && pid_ != 0 && !acceptsConnections(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~TestBroker() {
        if (pid_ == 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    bool running() const { return pid_ != 0 && acceptsConnections(port_); }
    int port() const { return port_; }

private:
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = 0;
};

} // namespace tessarel::test
