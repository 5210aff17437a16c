#pragma once
// The update window in its Ethernet mode: the converter's address, what to
// update, the reachability check, the operation file and the start of the
// updater.
#include "form/Dispatcher.h"
#include "platform/Icmp.h"
#include "platform/Process.h"
#include "shell/Window.h"
#include "update/Ping.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace tessarel::update {

class TFBoot : public shell::Window {
public:
    // `dispatcher` brings the outcome of the echo requests and of the updater
    // back to the user-interface thread; without one they run on the calling
    // thread. `echo` defaults to the system's ICMP echo.
    explicit TFBoot(shell::Shell& shell, form::Dispatcher* dispatcher = nullptr, platform::EchoTransport* echo = nullptr);
    ~TFBoot() override;

    // 1: update over Ethernet by UDP, the only mode of this tool.
    int Form_Type = 1;

    void FormShow();
    void Set_Lang() override;
    void Btn_UpdateClick();
    void Btn_CancelClick();
    void Btn_Memory_MapClick();
    // The memory map window that Btn_Memory_Map opens; set by whoever creates both.
    class TFMemoryMap* FMemoryMap = nullptr;
    void E_IPKeyPress(const form::Control& sender, char32_t& key);

    // The four edits joined with ".".
    std::string ipAddress() const;
    // Where the updater lies and where its operation file goes.
    std::filesystem::path updaterProgram() const;
    std::filesystem::path updateFile() const;
    // Echo requests or the updater under way.
    bool working() const { return working_; }

    // Runs the updater and waits for it; by default Start_Program with an
    // empty command line and its 150 s limit.
    // Runs the updater and waits for its end; `endSignal` gets the signal that
    // ended it (0: it exited and reported in its own window).
    std::function<platform::WaitOutcome(const std::filesystem::path& program, int* endSignal)> startProgram;
    // The outcome of the last reachability check.
    PingResult lastPing;

    // E_IP1 .. E_IP4; filled by buildControls, so declared before it.
    std::array<form::Control*, 4> E_IP{};

private:
    bool buildControls();
    bool built_;

public:
    form::Control& P_Title;
    form::Control& P_IP_Address;
    form::Control& L_IP_Address;
    form::Control& P_Options;
    form::Control& L_Update_Option;
    form::Control& CB_Update_Options;
    form::Control& CB_Update_Option_Read_Back;
    form::Control& P_Button;
    form::Control& Btn_Cancel;
    form::Control& Btn_Memory_Map;
    form::Control& Btn_Update;

private:
    void pingDone(const std::string& host, const PingResult& result);
    void startUpdater();
    void setWorking(bool on);
    // Runs `work` on a worker thread and `done` afterwards on the
    // user-interface thread (both at once without a dispatcher).
    void background(std::function<void()> work, std::function<void()> done);

    form::Dispatcher* dispatcher_;
    std::unique_ptr<platform::IcmpEcho> ownEcho_;
    platform::EchoTransport* echo_;
    bool working_ = false;
    std::thread worker_;
    // Expires with the window: a late outcome then finds nobody to tell.
    form::LifetimeToken lifetime_;
};

} // namespace tessarel::update
