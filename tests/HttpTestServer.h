/*
 * Serves HTTP on a loopback port that the kernel picks, from one background thread started by the
 * constructor. If any socket step fails, port_ stays 0, no thread is started and listening()
 * reports false. The thread handles one connection at a time: it reads the request head, records
 * it under the mutex, and then either sends the fixed reply and closes, or in Silent mode keeps
 * the connection open. The destructor sets stop_, shuts the listener down to end a blocked accept,
 * joins the thread and only then closes the held connections.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for one test: it answers every request
// with one status and body, or, when silent, accepts and never answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessarel::test {

class HttpTestServer {
public:
    enum class Mode { Answer, Silent };

    explicit HttpTestServer(std::string body, int status = 200, Mode mode = Mode::Answer)
        : body_(std::move(body)), status_(status), mode_(mode) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // Binding with port 0 lets the kernel choose a free port, and getsockname then writes the
        // chosen port back into addr.
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        // The thread starts last, after port_ is known and the socket is listening.
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpTestServer() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR); // wakes the accept
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
        for (int fd : held_) ::close(fd);
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // The address to use as the vendor's site: "http://127.0.0.1:<port>".
    std::string site() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool listening() const { return port_ != 0; }
    // The request heads received, in order.
    std::vector<std::string> requests() const {
        // The server thread appends to requests_, so this copy is taken under the same mutex.
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // A loopback address where nothing listens: connecting is refused.
    static std::string refusingSite() {
        // The socket is bound to a kernel-chosen port and closed without listen, which leaves that
        // port free, so a connection to it finds no listener unless another socket takes the port
        // in the meantime.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    }

private:
    // After this many accepted connections serve() returns, and any later client waits in the
    // backlog unanswered.
    static constexpr int kMaxConnections = 16;

    void serve() {
        // stop_ is checked only between connections; a blocked accept4 ends when the destructor's
        // shutdown makes it return a negative value.
        for (int served = 0; served < kMaxConnections && !stop_; ++served) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            // The 5-second receive limit stops a client that never finishes its head from holding
            // the single thread forever.
            timeval limit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            std::string head;
            char buf[1024];
            // Reads until the blank line that ends the head, or until 16384 bytes; a close or
            // time-out ends the loop with whatever has arrived.
            while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(head);
            }
            // Silent connections stay open so the client waits for an answer that never comes;
            // only the destructor closes them.
            if (mode_ == Mode::Silent) {
                held_.push_back(fd); // open, never answered
                continue;
            }
            // Connection: close, an exact Content-Length and the close after sending mark the end
            // of the reply; the reason phrase is Status whatever the code. MSG_NOSIGNAL keeps a
            // client that has already left from raising SIGPIPE.
            const std::string reply = "HTTP/1.0 " + std::to_string(status_) + " Status\r\nContent-Type: text/html\r\n"
                                      "Content-Length: " + std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
            (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(fd);
        }
    }

    std::string body_;
    int status_;
    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<int> held_; // used by the server thread, then by the destructor after the join
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

} // namespace tessarel::test
