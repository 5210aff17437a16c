// Replies that do not come from the device, or do not answer the request
// they claim to, never count: a forger on another host of the network cannot
// make an update look written.
#include "sim/BootLoader.h"
#include "update/BootProtocol.h"
#include "update/Updater.h"

#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <asio.hpp>

#include <mutex>
#include <set>
#include <thread>

namespace tessarel::test {
namespace {

namespace fs = std::filesystem;
using asio::ip::udp;

enum class Forgery { None, FromAnotherHost, WrongAddress };

// The device's address (127.0.0.2) as the updater sees it: each request is
// passed to a real boot loader on 127.0.0.1, and its genuine reply goes back
// to the updater either as it is, from a third address (127.0.0.3), or with
// another memory address in it.
class Relay {
public:
    Relay(const sim::BootLoader& boot, Forgery forgery) : forgery_(forgery) {
        const std::uint16_t bootPorts[2] = {boot.port(), boot.portSec()};
        for (int i = 0; i < 2; ++i) {
            ports_[i].socket.open(udp::v4());
            ports_[i].socket.bind({asio::ip::make_address_v4("127.0.0.2"), 0});
            ports_[i].boot = {asio::ip::make_address_v4("127.0.0.1"), bootPorts[i]};
            // A receive is armed on each socket before io_ runs, so run does not return at once
            // for lack of work.
            receive(ports_[i]);
        }
        forger_.open(udp::v4());
        forger_.bind({asio::ip::make_address_v4("127.0.0.3"), 0});
        // Each handler arms the next receive, so run keeps going until the destructor calls stop.
        thread_ = std::thread([this] { io_.run(); });
    }
    ~Relay() {
        io_.stop();
        thread_.join();
    }
    // The relay port the update file must name in place of the boot loader's own port.
    std::uint16_t port(int i) const { return ports_[i].socket.local_endpoint().port(); }
    // Sequence numbers of the Hello requests, one per operation.
    std::set<std::uint32_t> firstSequences() const {
        // Handlers run on the relay thread while the test reads from its own, hence the lock.
        std::lock_guard lock(mutex_);
        return firstSequences_;
    }

private:
    struct Port {
        explicit Port(asio::io_context& io) : socket(io) {}
        udp::socket socket;
        // boot is fixed at construction, updater is learned from the latest request, and from is
        // filled by each receive.
        udp::endpoint boot, updater, from;
        std::array<std::uint8_t, 2048> buffer{};
    };
    void receive(Port& p) {
        p.socket.async_receive_from(asio::buffer(p.buffer), p.from, [this, &p](asio::error_code ec, std::size_t n) {
            // An error, such as the cancel at stop, ends this socket's chain of receives.
            if (ec) return;
            std::vector<std::uint8_t> bytes(p.buffer.begin(), p.buffer.begin() + static_cast<std::ptrdiff_t>(n));
            // Anything not from the boot loader counts as the updater's request. Its sender
            // becomes the destination of the next reply, and the sequence of each Hello is
            // recorded.
            if (p.from != p.boot) {
                p.updater = p.from;
                if (auto d = update::decode(bytes); d && d->kind == static_cast<std::uint8_t>(update::Kind::Hello))
                {
                    std::lock_guard lock(mutex_);
                    firstSequences_.insert(d->sequence);
                }
                p.socket.send_to(asio::buffer(bytes), p.boot, 0, ec);
            } else if (forgery_ == Forgery::FromAnotherHost) {
                forger_.send_to(asio::buffer(bytes), p.updater, 0, ec);
            } else {
                // Re-encoding gives the altered reply a valid CRC. It is well formed but names an
                // address 0x400 away from the request's; bytes that do not decode go on unchanged.
                if (auto d = update::decode(bytes); d && forgery_ == Forgery::WrongAddress) {
                    d->address += 0x400;
                    bytes = update::encode(*d);
                }
                p.socket.send_to(asio::buffer(bytes), p.updater, 0, ec);
            }
            receive(p);
        });
    }
    Forgery forgery_;
    mutable std::mutex mutex_;
    std::set<std::uint32_t> firstSequences_;
    asio::io_context io_;
    // ports_ and forger_ are built on io_, which is declared before them and so already exists.
    Port ports_[2]{Port(io_), Port(io_)};
    udp::socket forger_{io_};
    std::thread thread_;
};

TEST(ForgedReplies, OnlyTheDevicesOwnAnswersToTheRequestsSentCount) {
    struct Case {
        const char* what;
        Forgery forgery;
        bool written;
    };
    const Case cases[] = {
        {"the device's genuine replies", Forgery::None, true},
        {"genuine replies sent by a third host", Forgery::FromAnotherHost, false},
        {"replies that echo another address", Forgery::WrongAddress, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectDir project;
        project.parGen({{"MQTT_Server_URL", "broker.example"}});
        // An empty string from Write_Bank_Files means the bank files were written.
        ASSERT_EQ(image::Write_Bank_Files(project.compile(), project.path()), "");
        TempDir tool;
        sim::BootLoader boot;
        std::string error;
        ASSERT_TRUE(boot.start("127.0.0.1", 0, 0, error)) << error;
        Relay relay(boot, c.forgery);
        ASSERT_EQ(update::Write_Update_File(tool / "Ethernet_Update.xml",
                                            {"127.0.0.2", update::Option_Configuration, true, tool / "MASTER", project.path()}),
                  "");
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((tool / "Ethernet_Update.xml").c_str()));
        // Every operation's two ports are rewritten to the relay's, so all traffic passes through
        // it.
        for (auto op : doc.child("Ethernet_Update").child("Operations").children("Operation")) {
            op.child("Ope_Port").text().set(relay.port(0));
            op.child("Ope_Port_Sec").text().set(relay.port(1));
        }
        ASSERT_TRUE(doc.save_file((tool / "Ethernet_Update.xml").c_str()));
        const update::PlanRead plan = update::Read_Update_File(tool / "Ethernet_Update.xml");
        ASSERT_TRUE(plan.plan) << plan.error;

        update::TransferOptions quick;
        // Short timeouts and four tries keep the cases whose replies never count quick.
        quick.maxTimeout = std::chrono::milliseconds(50);
        quick.maxTries = 4;
        const std::string outcome = update::Updater(*plan.plan, quick).run();
        if (c.written) {
            EXPECT_EQ(outcome, "");
            // Each operation starts its sequence numbers where no one can guess them.
            const auto first = relay.firstSequences();
            // Two distinct Hello sequences mean the two operations started at different numbers,
            // and neither started at 1.
            EXPECT_EQ(first.size(), 2u);
            EXPECT_EQ(first.count(1), 0u);
        } else {
            // Forged replies are ignored, so the updater ends reporting no answer from the relay's
            // address.
            EXPECT_NE(outcome.find("no answer from 127.0.0.2"), std::string::npos) << outcome;
        }
    }
}

} // namespace
} // namespace tessarel::test
