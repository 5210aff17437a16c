/*
 * Simulates the converter's UDP command interface on a loopback socket. Each datagram from a
 * loopback sender is recorded and routed either to the radio core or to AnalyzerCore, and any
 * reply goes back to the sender, possibly after a delay. AnalyzerCore parses short and long M-Bus
 * frames, picks the addressed slaves, merges several answers into collision bytes, and applies the
 * configured faults to the result. While the radio reports receiving, a timer forwards the
 * scenario's telegrams at a set rate. The io thread and the public accessors share the core and
 * radio state under one mutex, and stop joins that thread before the socket closes.
 */
#include "sim/ConverterSim.h"

#include "scan/ScanFrames.h"

#include <asio.hpp>

#include <algorithm>
#include <numeric>
#include <thread>

namespace tessarel::sim {
namespace {

using scan::Reply_No_Slave;

Bytes textBytes(std::string_view t) { return Bytes(t.begin(), t.end()); }

bool startsWith(std::span<const std::uint8_t> b, std::string_view t) {
    // The size check comes first so std::equal never reads past the end of b. Comparing as
    // unsigned bytes keeps the match independent of char signedness.
    return b.size() >= t.size() && std::equal(t.begin(), t.end(), b.begin(), [](char c, std::uint8_t x) {
               return static_cast<std::uint8_t>(c) == x;
           });
}

std::uint8_t sum(std::span<const std::uint8_t> b) {
    // Accumulates in unsigned and truncates to 8 bits, giving the checksum modulo 256; for example
    // 0x80 + 0x90 = 0x110 gives 0x10.
    return static_cast<std::uint8_t>(std::accumulate(b.begin(), b.end(), 0u));
}

// A select's pattern against a slave: nibble 0xF is a wildcard.
bool matches(std::span<const std::uint8_t> data, const SimSlave& s) {
    // The four id bytes arrive least significant first, so data[0] is checked against the last two
    // id characters. For id "12345678", data[0] = 0x78 and data[3] = 0x12 match. Callers pass
    // exactly 8 data bytes.
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = data[static_cast<std::size_t>(i)];
        const char hi = s.id[static_cast<std::size_t>(6 - 2 * i)];
        const char lo = s.id[static_cast<std::size_t>(7 - 2 * i)];
        if ((b >> 4) != 0xF && (b >> 4) != hi - '0') return false;
        if ((b & 0xF) != 0xF && (b & 0xF) != lo - '0') return false;
    }
    // The manufacturer is little-endian, and 0xFFFF matches any manufacturer.
    const std::uint16_t man = static_cast<std::uint16_t>(data[4] | data[5] << 8);
    if (man != 0xFFFF && man != manufacturerCode(s.manufacturer)) return false;
    if (data[6] != 0xFF && data[6] != s.version) return false;
    if (data[7] != 0xFF && data[7] != s.medium) return false;
    return true;
}

} // namespace

bool isLoopback(const std::string& address) {
    asio::error_code ec;
    // Uses the non-throwing overload, so text that is not a dotted IPv4 address returns false
    // instead of raising.
    const auto a = asio::ip::make_address_v4(address, ec);
    return !ec && a.is_loopback();
}

// ORs the answers byte by byte, treating missing bytes of shorter answers as zero. For example
// {0xE5} and {0x10, 0x20} give {0xF5, 0x20}, and the trailing 0xFF is then appended.
Bytes collision(const std::vector<Bytes>& answers) {
    std::size_t n = 0;
    for (const auto& a : answers) n = std::max(n, a.size());
    Bytes out(n, 0);
    for (const auto& a : answers)
        for (std::size_t i = 0; i < a.size(); ++i) out[i] |= a[i];
    // Mixed line currents read as a framing error at the end.
    out.push_back(0xFF);
    return out;
}

// state_ is sized from scenario_, not the moved-from parameter; this relies on scenario_ being
// declared before state_.
AnalyzerCore::AnalyzerCore(Scenario scenario, Faults faults)
    : scenario_(std::move(scenario)), faults_(faults), state_(scenario_.slaves.size()), random_(faults.seed) {}

// 0xFE and 0xFF reach every slave, Address_Selected reaches the slaves whose last select matched,
// and any other value reaches slaves with that primary address.
std::vector<std::size_t> AnalyzerCore::addressed(std::uint8_t address) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < scenario_.slaves.size(); ++i) {
        const bool hit = address == 0xFE || address == 0xFF ||
                         (address == scan::Address_Selected ? state_[i].selected
                                                            : scenario_.slaves[i].primary == address);
        if (hit) out.push_back(i);
    }
    return out;
}

// A random number is drawn only for a share above zero, so zero shares leave the generator's
// sequence untouched.
std::optional<Bytes> AnalyzerCore::faulted(Bytes answer) {
    std::uniform_real_distribution<double> share(0.0, 1.0);
    if (faults_.dropShare > 0 && share(random_) < faults_.dropShare) return std::nullopt;
    if (faults_.garbleShare > 0 && share(random_) < faults_.garbleShare && !answer.empty()) {
        answer[answer.size() / 2] ^= 0x5A;
        // A one-byte answer is extended so a garbled ack becomes two bytes; for example 0xE5
        // becomes 0xBF 0x00.
        if (answer.size() == 1) answer.push_back(0x00);
    }
    if (faults_.oversized && answer.size() < 8192) answer.resize(8192, 0x00);
    return answer;
}

// Enable and disable must match their command exactly. Their replies, like the NO_SLAVE text,
// never pass through faulted.
std::optional<Bytes> AnalyzerCore::handle(std::span<const std::uint8_t> request) {
    if (startsWith(request, scan::Cmd_Enable_Analyzer) && request.size() == scan::Cmd_Enable_Analyzer.size()) {
        analyzer_ = true;
        if (faults_.wrongAnalyzerReply) return textBytes("\n\rAnalyzer_Mode Enabled!");
        return textBytes(scan::Reply_Analyzer_Enabled);
    }
    if (startsWith(request, scan::Cmd_Disable_Analyzer) && request.size() == scan::Cmd_Disable_Analyzer.size()) {
        analyzer_ = false;
        return textBytes(scan::Reply_Analyzer_Disabled);
    }
    // Set-line is honoured only in analyzer mode: 17 bytes, with a comma at byte 15 and a line
    // number of at most 2 at byte 16.
    if (analyzer_ && startsWith(request, scan::Cmd_Set_Line_Prefix) && request.size() == 17 && request[15] == 0x2C &&
        request[16] <= 2)
        return textBytes(faults_.wrongLineReply ? std::string_view("\n\rLine Error\n\r") : scan::Reply_Line_Done);
    if (!analyzer_) return std::nullopt; // the converter ignores what it does not know
    auto answer = busAnswer(request);
    if (!answer) return textBytes(Reply_No_Slave);
    return faulted(std::move(*answer));
}

std::optional<Bytes> AnalyzerCore::busAnswer(std::span<const std::uint8_t> f) {
    std::uint8_t c = 0, a = 0, ci = 0;
    std::span<const std::uint8_t> data;
    // A short frame is 0x10 C A checksum 0x16, where the checksum is C + A modulo 256.
    if (f.size() == 5 && f[0] == 0x10 && f[4] == 0x16 && f[3] == static_cast<std::uint8_t>(f[1] + f[2])) {
        c = f[1];
        a = f[2];
    } else if (f.size() >= 9 && f[0] == 0x68 && f[3] == 0x68 && f[1] == f[2] && f[1] + 6u == f.size() &&
               f.back() == 0x16 && f[f.size() - 2] == sum(f.subspan(4, f[1])) && f[1] >= 3) {
        c = f[4];
        a = f[5];
        ci = f[6];
        data = f.subspan(7, f[1] - 3u);
    } else {
        return std::nullopt; // slaves ignore what is not a frame
    }

    std::vector<Bytes> answers;
    // Address 0xFF is a broadcast that gets no reply, while 0xFE reaches everyone and still gets
    // acks.
    const bool silentBroadcast = a == 0xFF;
    if (c == 0x40) { // SND_NKE
        for (auto i : addressed(a)) {
            // Resetting the state clears both the selection and the frame rotation.
            state_[i] = {};
            if (!silentBroadcast) answers.push_back({0xE5});
        }
    } else if ((c & 0x4F) == 0x4B) { // REQ_UD2
        if (silentBroadcast) return std::nullopt;
        for (auto i : addressed(a)) {
            const auto& s = scenario_.slaves[i];
            // Hands out the slave's frames in rotation; each addressed slave needs at least one
            // frame, since the modulo divides by the frame count.
            answers.push_back(s.frames[state_[i].next % s.frames.size()]);
            state_[i].next = (state_[i].next + 1) % s.frames.size();
        }
    } else if ((c & 0x4F) == 0x43 && ci == 0x52 && a == scan::Address_Selected && data.size() == 8) { // select
        // Every slave's selection is recomputed, so a select that does not match a slave deselects
        // it.
        for (std::size_t i = 0; i < scenario_.slaves.size(); ++i) {
            state_[i].selected = matches(data, scenario_.slaves[i]);
            if (state_[i].selected) {
                state_[i].next = 0;
                answers.push_back({0xE5});
            }
        }
    } else if ((c & 0x4F) == 0x43 && ci == 0x50) { // application reset
        for (auto i : addressed(a)) {
            state_[i].next = 0;
            if (!silentBroadcast) answers.push_back({0xE5});
        }
    }
    // Silence becomes NO_SLAVE in handle, one answer is returned unchanged, and several answers
    // collide.
    if (answers.empty()) return std::nullopt;
    if (answers.size() == 1) return answers.front();
    return collision(answers);
}

// ---------------------------------------------------------------------------

struct ConverterSim::Impl {
    Impl(Scenario s, Faults f, RadioOptions r)
        : core(std::move(s), f), radio(r.module), radioOptions(std::move(r)), delayMs(f.delayMs), sendTimer(io) {
        // A zero signal is replaced by a fixed typical level for the chosen module.
        if (radioOptions.signal == 0)
            radioOptions.signal = radioOptions.module == RadioModule::RadioCrafts ? 0xB0 : 0x46;
    }

    mutable std::mutex mutex;
    AnalyzerCore core;
    RadioCore radio;
    RadioOptions radioOptions;
    int delayMs;
    std::vector<Bytes> requests;
    asio::io_context io;
    std::unique_ptr<asio::ip::udp::socket> socket;
    std::thread thread;
    // Sized for the largest UDP datagram. buffer and sender are reused, so only one receive may be
    // pending at a time.
    std::array<std::uint8_t, 65536> buffer{};
    asio::ip::udp::endpoint sender;

    void receiveNext() {
        socket->async_receive_from(asio::buffer(buffer), sender, [this](const asio::error_code& ec, std::size_t n) {
            // Aborted means the socket closed, and the loop ends there; any other error or a
            // non-loopback sender is ignored and receiving continues.
            if (ec == asio::error::operation_aborted) return;
            if (!ec && sender.address().is_v4() && sender.address().to_v4().is_loopback()) {
                std::span<const std::uint8_t> request(buffer.data(), n);
                std::optional<Bytes> reply;
                bool wasReceiving = false, receiving = false;
                {
                    std::lock_guard lock(mutex);
                    requests.emplace_back(request.begin(), request.end());
                    wasReceiving = radio.receiving();
                    // The radio takes the request when a module exists and it is already in
                    // configuration mode or the datagram is exactly the enable-configuration
                    // command.
                    const bool toRadio = radio.module() != RadioModule::None &&
                                         (radio.configMode() ||
                                          std::string_view(reinterpret_cast<const char*>(request.data()), n) ==
                                              scan::Cmd_Enable_Configuration);
                    reply = toRadio ? radio.handle(request) : core.handle(request);
                    receiving = radio.receiving();
                }
                int replyDelay = delayMs;
                // On the change from receiving to idle, one telegram is sent at once and the reply
                // waits at least 30 ms so that it arrives second. sentCount is not advanced for
                // this telegram.
                if (!receiving && wasReceiving && radioOptions.lateTelegram && !radioOptions.telegrams.empty()) {
                    replyDelay = std::max(replyDelay, 30); // the telegram comes first, alone
                    // A telegram the module forwarded as the command came in.
                    Bytes late;
                    {
                        std::lock_guard lock(mutex);
                        late = radio.frame(radioOptions.telegrams[sentCount % radioOptions.telegrams.size()],
                                           radioOptions.signal);
                    }
                    asio::error_code ec;
                    socket->send_to(asio::buffer(late), sender, 0, ec);
                }
                if (reply) sendLater(std::move(*reply), sender, replyDelay);
                // The telegram timer starts only when receiving begins and is cancelled when it
                // ends.
                if (receiving && !wasReceiving) startTelegrams(sender);
                if (!receiving && wasReceiving) sendTimer.cancel();
            }
            receiveNext();
        });
    }

    // Forwards the telegrams to the tool while the module receives, at the
    // chosen rate, for a bounded number of passes.
    asio::steady_timer sendTimer;
    std::size_t sentCount = 0;
    // Telegram count times passes; a negative repeat counts as zero.
    std::size_t total() const { return radioOptions.telegrams.size() * static_cast<std::size_t>(std::max(radioOptions.repeat, 0)); }

    void startTelegrams(asio::ip::udp::endpoint to) {
        if (sentCount >= total()) return;
        scheduleTelegram(to);
    }

    void scheduleTelegram(asio::ip::udp::endpoint to) {
        // The clamp prevents division by zero; for example 10 per second gives a 100000 µs
        // interval.
        const double rate = std::max(radioOptions.ratePerSecond, 0.001);
        sendTimer.expires_after(std::chrono::microseconds(static_cast<std::int64_t>(1e6 / rate)));
        sendTimer.async_wait([this, to](const asio::error_code& ec) {
            if (ec) return;
            Bytes d;
            {
                std::lock_guard lock(mutex);
                // Rechecks under the lock, since receiving may have ended or the total may have
                // been reached while the timer waited. The send itself happens outside the lock.
                if (!radio.receiving() || sentCount >= total()) return;
                d = radio.frame(radioOptions.telegrams[sentCount % radioOptions.telegrams.size()], radioOptions.signal);
                ++sentCount;
            }
            asio::error_code sendError;
            socket->send_to(asio::buffer(d), to, 0, sendError);
            std::lock_guard lock(mutex);
            if (sentCount < total()) scheduleTelegram(to);
        });
    }

    void sendLater(Bytes reply, asio::ip::udp::endpoint to, int delay) {
        // The handler holds shared owners of both the data and its timer, so the buffer and the
        // timer outlive this call until the wait completes.
        auto data = std::make_shared<Bytes>(std::move(reply));
        if (delay <= 0) {
            asio::error_code ec;
            socket->send_to(asio::buffer(*data), to, 0, ec);
            return;
        }
        auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(delay));
        timer->async_wait([this, timer, data, to](const asio::error_code& ec) {
            if (ec) return;
            asio::error_code sendError;
            socket->send_to(asio::buffer(*data), to, 0, sendError);
        });
    }
};

ConverterSim::ConverterSim(Scenario scenario, Faults faults, RadioOptions radio)
    : impl_(std::make_unique<Impl>(std::move(scenario), faults, std::move(radio))) {}

ConverterSim::~ConverterSim() { stop(); }

bool ConverterSim::start(const std::string& address, std::uint16_t port, std::string& error) {
    // Any previous run is stopped first. restart is needed because stop leaves the io_context
    // stopped, and receiveNext is queued before the thread starts so run has work to do.
    stop();
    if (!isLoopback(address)) {
        error = address + " is not a loopback address (127.0.0.0/8)";
        return false;
    }
    asio::error_code ec;
    asio::ip::udp::endpoint endpoint(asio::ip::make_address_v4(address), port);
    auto socket = std::make_unique<asio::ip::udp::socket>(impl_->io);
    socket->open(endpoint.protocol(), ec);
    if (!ec) socket->bind(endpoint, ec);
    if (ec) {
        error = address + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    impl_->io.restart();
    impl_->socket = std::move(socket);
    impl_->receiveNext();
    impl_->thread = std::thread([this] { impl_->io.run(); });
    return true;
}

void ConverterSim::stop() {
    if (!impl_->socket) return;
    // The io thread is stopped and joined before the socket closes, so no handler touches a closed
    // or reset socket.
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    asio::error_code ec;
    impl_->socket->close(ec);
    impl_->socket.reset();
}

std::uint16_t ConverterSim::port() const {
    // Returns 0 before start; after binding to port 0 it reports the port the system chose.
    if (!impl_->socket) return 0;
    asio::error_code ec;
    auto e = impl_->socket->local_endpoint(ec);
    return ec ? 0 : e.port();
}

std::vector<Bytes> ConverterSim::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void ConverterSim::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

std::vector<InstalledKey> ConverterSim::radioKeys() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->radio.keys();
}

int ConverterSim::telegramsSent() const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(impl_->sentCount);
}

int ConverterSim::radioClearedPositions() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->radio.clearedPositions();
}

int ConverterSim::radioMode() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->radio.mode();
}

bool ConverterSim::radioReceiving() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->radio.receiving();
}

bool ConverterSim::analyzerMode() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->core.analyzerMode();
}

} // namespace tessarel::sim
