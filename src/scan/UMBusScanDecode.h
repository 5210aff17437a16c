#pragma once
// The scan engine: a worker thread that drives the converter's analyzer mode
// and searches a wired M-Bus by primary or secondary address, or its
// configuration mode and radio module for a wireless reception, one named
// step per pass (the step map is at the top of the class), decoding every
// long frame into the wired slave list and every radio telegram into the
// wireless meter list.
//
// Threads: the window's thread starts, stops and aborts runs and reads the
// flags; the engine thread executes the steps and calls the progress
// callback; the socket's receive thread stores answers. The flags are
// atomics, the answer is handed over under a mutex, and the engine waits for
// an answer on a condition variable, so an answer is taken the moment it
// arrives; nothing polls. The protocol's pauses and time-outs keep their
// values.
#include "platform/Udp.h"
#include "scan/ManualResetEvent.h"
#include "scan/ScanFrames.h"
#include "scan/ScanResults.h"
#include "scan/ScanTypes.h"
#include "scan/Wireless.h"
#include "decode/UDecode_MBus.h"

#include <cmath>
#include <span>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tessarel::scan {


// Progress of the wired scan: (event, value, found, kind).
//   1, 0, 0, 1|2           a search starts (1 primary, 2 secondary)
//   2, address, 1|0, 1     a primary address was tried
//   2, number, 1, 2        a slave was read in the secondary search
//   3, 0, 0, 1|2           the run closes after a complete search
using TUpdateSlaveList = std::function<void(int event, int value, int found, int kind)>;

// The progress callback's events and kinds, and the results of a run, as
// the window, `tessarel-cli scan` and `listen` read them.
enum TScanEvent : int { Event_Search_Started = 1, Event_Address = 2, Event_Search_Complete = 3 };
enum TSearchKind : int { Kind_Primary = 1, Kind_Secondary = 2 };
enum TScanResult : std::int32_t {
    Result_Done = 1,              // the run went as the protocol says (or was stopped)
    Result_Converter_Unanswered = 2, // the converter or its radio module did not answer as expected
};

// Notification of the wireless reception, on the receive thread: a meter was
// heard (its position in the wireless meter list, and the meter, valid
// during the call only; the list's mutex is held).
using TUpdateListWirelessSlave = std::function<void(int index, const TSlave_wMBus& meter)>;

// Converter port of the wired scan, and the default of the wireless one.
inline constexpr std::uint16_t Analyzer_Port = 10000;
inline constexpr std::uint16_t Wireless_Port = 10001;

// Wireless M-Bus mode numbers.
inline constexpr std::int32_t Mode_S = 1, Mode_T = 5, Mode_C = 11, Mode_N1 = 15, Mode_N2 = 17;

// Time-outs of the waits, in milliseconds; `add` is Add_TimeOut.
constexpr std::int32_t TimeOut_Text(std::int32_t add) { return add + 1000; }
constexpr std::int32_t TimeOut_Short(std::int32_t baud, std::int32_t add) { return 330000 / baud + 450 + add; }
constexpr std::int32_t TimeOut_Long(std::int32_t baud, std::int32_t add) { return 3245000 / baud + 450 + add; }
// Add_TimeOut of a run.
constexpr std::int32_t Add_TimeOut_For(bool remote) { return remote ? 10000 : 0; }

class TMBusScanDecode {
public:
    // Step map. The engine runs one step at a time on its thread; each step
    // sends, waits for an answer or its time-out, and names the next one.
    //
    // Wired run:    Enable_Analyzer 0 → Set_Line 300 → (primary) Primary_Start 2 →
    //               Next_Primary 4 → [App_Reset 5, Snd_Nke 7] → Primary_Read 9 → 4 ... →
    //               (secondary) Secondary_Start 100 → preamble 101..107 →
    //               selects Select_Level_A 108 .. Select_Level_H 122 → Secondary_Read 124 →
    //               Closing 200..203 (leave analyzer mode, at most three attempts)
    // Wireless run: Enable_Configuration 0 → Type_Radio_Module 2 → by the reply:
    //               Telit: Telit_Setup 100..133 → Telit_Receiving 134 ⇄ Telit_Key 200..221
    //               RadioCrafts: Rc_Setup 300..319 → Rc_Receiving 320 ⇄ Rc_Key 400..419
    //               → Wireless_Closing 500..503 (leave configuration mode, three attempts)
    enum TWiredStep : std::int32_t {
        Enable_Analyzer = 0,
        Analyzer_Reply = 1,
        Primary_Start = 2,
        Primary_Broadcast_Reply = 3,
        Next_Primary = 4,
        Primary_App_Reset = 5,
        Primary_App_Reset_Reply = 6,
        Primary_Snd_Nke = 7,
        Primary_Snd_Nke_Reply = 8,
        Primary_Read = 9,
        Primary_Read_Reply = 10,
        Secondary_Start = 100,
        Secondary_Snd_Nke = 101,
        Secondary_Snd_Nke_Reply = 102,
        Secondary_App_Reset = 103,
        Secondary_App_Reset_Reply = 104,
        Secondary_Broadcast = 105,
        Secondary_Broadcast_Reply = 106,
        Secondary_Digits = 107,
        Select_Level_A = 108, // each level: the select (even step), its answer (odd step)
        Select_Level_H = 122,
        Select_Level_H_Reply = 123,
        Secondary_Read = 124,
        Secondary_Read_Reply = 125,
        Closing = 200,
        Set_Line = 300,
        Set_Line_Reply = 301,
    };
    enum TWirelessStep : std::int32_t {
        Enable_Configuration = 0,
        Configuration_Reply = 1,
        Type_Radio_Module = 2,
        Radio_Module_Reply = 3,
        Telit_Setup = 100,
        Telit_Receiving = 134,
        Telit_Key = 200,
        Rc_Setup = 300,
        Rc_Receiving = 320,
        Rc_Key = 400,
        Wireless_Closing = 500,
    };

    // Starts the engine thread. `results` must outlive the engine.
    explicit TMBusScanDecode(TScanResults& results);
    // Ends the engine thread: a run still active is left where it is.
    ~TMBusScanDecode();
    TMBusScanDecode(const TMBusScanDecode&) = delete;
    TMBusScanDecode& operator=(const TMBusScanDecode&) = delete;

    // Starts a wired scan. Refused (false) while a run is active, for the
    // serial transport (not built), for a baud rate below 1 and when the
    // socket cannot be opened.
    bool Start_Scan(TScanType ScanT, TSelectHard SelHard, const std::string& IP_COM, std::int32_t Baud,
                    std::int32_t Par, bool AppReset, bool SNDNKE, std::int32_t CutAfter, bool FixCField,
                    std::uint8_t FixCFieldValue, bool RemoteTimeout, std::int32_t AppResetByte,
                    TUpdateSlaveList Proc_Slave_List);
    // Starts a wireless reception on `Port` (the converter's port and the
    // local one). Refused (false) while a run is active, for the serial
    // transport (not built) and when the port cannot be bound. `FromDLL` is
    // always false: the notification carries the meter's index and the meter.
    bool Start_Scan_Wireless(TSelectHard SelHard, const std::string& IP_COM, std::uint16_t Port,
                             std::int32_t wMBus_Mode, std::int32_t wMBus_Radio_Channel, bool RemoteTimeout,
                             TUpdateListWirelessSlave Proc_Wireless, bool FromDLL = false);
    // Installs a meter's key in the radio module and in the meter; false when
    // the engine is not receiving, the index names no meter, or the module's
    // key table is full.
    bool Insert_Wireless_Key(int index, const TAesKey& key);
    void Stop_Scan();
    void Abort_Scan();

    bool Exit() const { return FExit; }
    bool InScan() const { return FInScan; }
    // Ends the run where it stands (the scan window does this when it closes).
    void Set_InScan(bool value);
    std::int32_t Result() const { return FResult; }
    bool StopScan() const { return FStopScan; }
    bool AbortScan() const { return FAbortScan; }

    // Manual-reset event: the thread runs while it is set (the scan window
    // sets it when shown and resets it when closed).
    ManualResetEvent& Event_Run() { return eventRun_; }

    // Engine settings for tests and demonstrations, changed while idle.
    // The converter's port of the wired scan (default 10000).
    void Set_Converter_Port(std::uint16_t port) { converterPort_ = port; }
    // Local address of the socket (default: every address). A converter
    // simulated on this machine listens on another loopback address.
    void Set_Local_Address(const std::string& address) {
        std::lock_guard run(runMutex_);
        localAddress_ = address;
    }
    // Factor on every pause and time-out (default 1). Below 1, a time-out
    // lasts at least Min_Scaled_TimeOut, so a prompt answer still counts.
    void Set_Time_Scale(double scale) { timeScale_ = std::isfinite(scale) && scale >= 0 ? scale : 1.0; }

    // The datagram of the telegram being notified, as the converter forwarded
    // it; valid inside the wireless notification only, on its thread.
    std::span<const std::uint8_t> Notified_Datagram() const { return lastTelegram_; }
    TRadioModule Radio_Module() const { return RadioModule; }
    // Why a telegram could not be decrypted ("The cipher library ... cannot be
    // loaded"), the first reason of the engine's life; empty when none.
    std::string Decryption_Failure() const {
        std::lock_guard lock(mutex_);
        return decryptionFailure_;
    }
    static constexpr std::chrono::milliseconds Min_Scaled_TimeOut{50};

    // Current step, for observers.
    std::int32_t Step() const { return Step_Scan; }
    // A wireless run in its receiving step: telegrams are taken, a key may be installed.
    bool Receiving() const { return FInScan && MBusType == mtWireless && receivingStep(); }
    // Time-out of the current wait in milliseconds, for observers.
    std::int32_t Current_TimeOut() const { return TimeOut_Calc; }
    // Local port of the engine's socket while a run is active.
    std::uint16_t Local_Port() const { return UDP_Server.localPort(); }

private:
    void threadLoop();
    void executeStep();
    void stepWired();
    void stepWireless();
    void stepClosing(int base, std::string_view command, std::string_view reply, bool clearStop);
    // Evaluates the answer of a wireless wait: true when it came and `ok`
    // holds; an other answer or the time-out is an error (result 2, closing).
    template <class Pred> bool expect(Pred ok, int next);
    bool expectText(std::string_view text, int next);
    bool expectPrompt(int next);      // exactly one byte ">"
    bool expectPromptFirst(int next); // an answer starting with ">"
    void sendBytes(std::initializer_list<std::uint8_t> bytes, std::uint16_t port);
    bool receivingStep() const { return Step_Scan == Radio_Module_Facts(RadioModule).receivingStep; }
    void waitAfterStep(std::int32_t stepBefore, bool sent, std::uint64_t seen);

    // Transport.
    void onDatagram(std::span<const std::uint8_t> datagram);
    bool lateTelegram(std::span<const std::uint8_t> datagram) const;
    void Send_Command(std::string_view text, std::uint16_t port);
    void Send_Command(std::uint16_t port);
    bool answerArrived() const { return Answer_Arrived; }
    Bytes answer();
    bool timedOut() const;
    bool answeredInTime() const;

    // Time.
    void setTimeOut(std::int32_t ms) { TimeOut_Calc = ms; }
    std::int32_t textTimeOut() const { return TimeOut_Text(Add_TimeOut); }
    std::int32_t shortTimeOut() const { return TimeOut_Short(Baudrate, Add_TimeOut); }
    std::int32_t longTimeOut() const { return TimeOut_Long(Baudrate, Add_TimeOut); }
    std::chrono::microseconds scaled(std::int32_t ms, bool isTimeOut) const;
    void pause(std::int32_t ms);

    void sendEvent(int event, int value, int found, int kind);
    // Decodes an accepted long frame of the slave being read; false when the
    // slave is complete (no further frames, or Cut_After reached).
    bool decodeFrame(const Bytes& frame, std::int32_t& number);
    int& digit(int level) { return index_[static_cast<std::size_t>(level)]; }

    TScanResults& results_;

    std::atomic<bool> FExit{false};
    std::atomic<bool> FInScan{false};
    std::atomic<std::int32_t> FResult{-1};
    std::atomic<bool> FStopScan{false};
    std::atomic<bool> FAbortScan{false};

    // Run settings: written by Start_Scan under runMutex_ while idle.
    TScanType ScanType = saPrimaryAddress;
    TSelectHard Select_Hardware = shEthernet;
    std::string IP_Address;
    std::string ComPort;
    std::int32_t Baudrate = 2400;
    std::int32_t Parity = 1;
    bool App_Reset = false;
    std::int32_t App_Reset_Byte = -1;
    bool SND_NKE = false;
    std::int32_t Cut_After = 0;
    bool Fix_C_Field = false;
    std::uint8_t Fix_C_Field_Value = 0;
    std::atomic<std::int32_t> Step_Scan{0};
    std::atomic<TMBusType> MBusType{mtWired};
    TUpdateSlaveList Update_Slave_List;
    std::int32_t Add_TimeOut = 0;

    // Engine thread's working state.
    Bytes Req_Array;
    std::atomic<std::int32_t> TimeOut_Calc{0};
    std::chrono::steady_clock::time_point Start_Send{};
    bool awaitAnswer_ = true; // the request just sent has an answer to wait for
    std::int32_t ID_Dev_Primary = -1;
    std::int32_t Num_Frame_Read = 0;
    TSecondaryPattern index_{-1, -1, -1, -1, -1, -1, -1, -1}; // Index_A .. Index_H
    std::int32_t Index_Device = -1;
    std::int32_t Sec_Add_Next_Step = 108;
    std::int32_t Count_Disable_Analyzer = 0;
    bool Enable_Send_In_Last_Step = false;
    std::uint32_t Type_To_Send_In_Last_Step = 0;
    TMBusDecoder decoder_{TMBusMode::Wired, '.'};

    // Wireless reception.
    std::atomic<TRadioModule> RadioModule{rmTelit};
    std::int32_t wMBusMode = Mode_T;
    std::int32_t wMBusRadioChannel = 0;
    std::uint16_t Port_Wireless = Wireless_Port;
    std::atomic<bool> Wireless_Receive_Message{false};
    TAesKey Wireless_Key{};
    std::int32_t Wireless_Key_Index = -1;
    std::int32_t Index_Key_Send = 0;
    std::int32_t Index_RadioCrafts_Erase_Position = 0;
    std::int32_t Index_RadioCrafts_Position_Used = 1;
    TUpdateListWirelessSlave UpdateListWirelessSlave;
    std::span<const std::uint8_t> lastTelegram_; // during the notification only (receive thread)
    std::string decryptionFailure_;                // guarded by mutex_
    TWirelessReceiver receiver_; // used on the receive thread only

    // Answer hand-over between the receive thread and the engine thread.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> Answer_Arrived{false};
    std::array<std::uint8_t, Answer_Buffer_Size> Ans_Array{};
    std::int32_t Ans_Len = 0;
    std::uint64_t answerCount_ = 0; // datagrams stored so far
    std::chrono::steady_clock::time_point Answer_Time{}; // of the last one stored

    std::atomic<std::uint16_t> converterPort_{Analyzer_Port};
    std::string localAddress_;
    std::atomic<double> timeScale_{1.0};
    std::mutex runMutex_; // held while a step runs and while a run is started
    ManualResetEvent eventRun_;
    platform::UdpSocket UDP_Server;
    std::thread thread_;
};

} // namespace tessarel::scan
