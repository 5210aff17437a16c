#include "scan/UMBusScanDecode.h"

#include <algorithm>
#include <cstdlib>

namespace tessarel::scan {

TMBusScanDecode::TMBusScanDecode(TScanResults& results)
    : results_(results), UDP_Server([this](std::span<const std::uint8_t> d) { onDatagram(d); }) {
    thread_ = std::thread([this] { threadLoop(); });
}

TMBusScanDecode::~TMBusScanDecode() {
    {
        std::lock_guard lock(mutex_);
        FExit = true;
    }
    wake_.notify_all();
    eventRun_.set();
    thread_.join();
    UDP_Server.close();
}

bool TMBusScanDecode::Start_Scan(TScanType ScanT, TSelectHard SelHard, const std::string& IP_COM, std::int32_t Baud,
                                 std::int32_t Par, bool AppReset, bool SNDNKE, std::int32_t CutAfter, bool FixCField,
                                 std::uint8_t FixCFieldValue, bool RemoteTimeout, std::int32_t AppResetByte,
                                 TUpdateSlaveList Proc_Slave_List) {
    if (FInScan || SelHard == shSerial || Baud < 1) return false;
    std::lock_guard run(runMutex_);
    if (FInScan) return false;
    ScanType = ScanT;
    Select_Hardware = SelHard;
    IP_Address = IP_COM;
    Baudrate = Baud;
    Parity = Par;
    App_Reset = AppReset;
    SND_NKE = SNDNKE;
    Cut_After = CutAfter;
    Fix_C_Field = FixCField;
    Fix_C_Field_Value = FixCFieldValue;
    App_Reset_Byte = AppResetByte;
    Update_Slave_List = std::move(Proc_Slave_List);
    MBusType = mtWired;
    Add_TimeOut = Add_TimeOut_For(RemoteTimeout);
    // Answers come from the converter alone: a datagram of any other host
    // would list slaves that do not exist.
    UDP_Server.acceptOnlyFrom(IP_Address);
    if (!UDP_Server.open(0, nullptr, localAddress_)) return false;
    Step_Scan = 0;
    FStopScan = false;
    FAbortScan = false;
    {
        std::lock_guard lock(mutex_);
        FInScan = true;
    }
    wake_.notify_all();
    return true;
}

bool TMBusScanDecode::Start_Scan_Wireless(TSelectHard SelHard, const std::string& IP_COM, std::uint16_t Port,
                                          std::int32_t wMBus_Mode, std::int32_t wMBus_Radio_Channel,
                                          bool RemoteTimeout, TUpdateListWirelessSlave Proc_Wireless, bool FromDLL) {
    (void)FromDLL; // the notification always carries the meter's index and the meter
    if (FInScan || SelHard == shSerial) return false;
    std::lock_guard run(runMutex_);
    if (FInScan) return false;
    Select_Hardware = SelHard;
    IP_Address = IP_COM;
    Port_Wireless = Port;
    wMBusMode = wMBus_Mode;
    wMBusRadioChannel = wMBus_Radio_Channel;
    UpdateListWirelessSlave = std::move(Proc_Wireless);
    MBusType = mtWireless;
    Add_TimeOut = Add_TimeOut_For(RemoteTimeout);
    Wireless_Receive_Message = false;
    // One binding, on the converter's port. A converter on this machine (a
    // simulator on another loopback address) shares the port: the engine then
    // takes it on 127.0.0.1 only.
    std::string local = localAddress_;
    if (local.empty() && IP_COM.rfind("127.", 0) == 0 && IP_COM != "127.0.0.1") local = "127.0.0.1";
    // Answers and radio telegrams come from the converter alone: those of any
    // other host would list meters that do not exist.
    UDP_Server.acceptOnlyFrom(IP_Address);
    if (UDP_Server.localPort() != Port || !UDP_Server.active()) {
        if (!UDP_Server.open(Port, nullptr, local)) return false;
    }
    Step_Scan = 0;
    FStopScan = false;
    FAbortScan = false;
    {
        std::lock_guard lock(mutex_);
        FInScan = true;
    }
    wake_.notify_all();
    return true;
}

bool TMBusScanDecode::Insert_Wireless_Key(int index, const TAesKey& key) {
    std::lock_guard run(runMutex_); // no step runs meanwhile
    // Checked before a key table position is handed out, so a refused call uses
    // none; and before the key is taken, so a refused call cannot replace the
    // key of an installation under way.
    if (!FInScan || MBusType != mtWireless || !receivingStep()) return false;
    {
        std::lock_guard lock(results_.mutex);
        if (index < 0 || static_cast<std::size_t>(index) >= results_.Wireless.size()) return false;
        TSlave_wMBus& meter = results_.Wireless[static_cast<std::size_t>(index)];
        const TRadioModuleFacts& facts = Radio_Module_Facts(RadioModule);
        if (facts.keyTablePositions > 0 && meter.RadioCrafts_Ind_Tab_Decript < 1) {
            if (Index_RadioCrafts_Position_Used > facts.keyTablePositions) return false;
            meter.RadioCrafts_Ind_Tab_Decript = Index_RadioCrafts_Position_Used++;
        }
        Wireless_Key_Index = index;
        Wireless_Key = key;
        meter.Enable_Key = true;
        meter.Key = key;
    }
    {
        std::lock_guard lock(mutex_);
        Step_Scan = Radio_Module_Facts(RadioModule).keyStep;
    }
    wake_.notify_all();
    return true;
}

void TMBusScanDecode::Stop_Scan() {
    {
        std::lock_guard lock(mutex_);
        FStopScan = true;
    }
    wake_.notify_all();
}

void TMBusScanDecode::Abort_Scan() {
    {
        std::lock_guard lock(mutex_);
        FAbortScan = true;
    }
    wake_.notify_all();
}

void TMBusScanDecode::Set_InScan(bool value) {
    {
        std::lock_guard lock(mutex_);
        FInScan = value;
    }
    wake_.notify_all();
}

// ---------------------------------------------------------------------------
// Thread loop

void TMBusScanDecode::threadLoop() {
    while (!FExit) {
        if (FInScan) {
            std::int32_t before = 0;
            bool sent = false;
            std::uint64_t seen = 0;
            {
                std::lock_guard run(runMutex_);
                if (FInScan && !FExit) {
                    before = Step_Scan;
                    {
                        std::lock_guard lock(mutex_);
                        seen = answerCount_;
                    }
                    const auto sendsBefore = Start_Send;
                    executeStep();
                    sent = Start_Send != sendsBefore;
                }
            }
            waitAfterStep(before, sent, seen);
        } else {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return FInScan || FExit; });
        }
        eventRun_.wait();
    }
}

// A step that sent a request or is still waiting sleeps until a datagram
// arrives that the step has not seen, the wait times out, or the run is
// aborted or ended.
void TMBusScanDecode::waitAfterStep(std::int32_t stepBefore, bool sent, std::uint64_t seen) {
    if (!FInScan || (!sent && Step_Scan != stepBefore) || (sent && !awaitAnswer_)) return;
    std::unique_lock lock(mutex_);
    if (MBusType == mtWireless && receivingStep()) {
        // Receiving: telegrams are handled on the receive thread; the engine
        // sleeps until a key is to be installed or the run ends.
        const int step = Step_Scan;
        wake_.wait(lock, [&] { return Step_Scan != step || FStopScan || FAbortScan || !FInScan || FExit; });
        return;
    }
    const auto deadline = Start_Send + scaled(TimeOut_Calc, true) + std::chrono::milliseconds(1);
    wake_.wait_until(lock, deadline, [&] {
        return (Answer_Arrived && (sent || answerCount_ != seen)) || FAbortScan || !FInScan || FExit;
    });
}

void TMBusScanDecode::executeStep() {
    if (MBusType == mtWired) {
        stepWired();
    } else {
        stepWireless();
    }
}

// ---------------------------------------------------------------------------
// Transport

void TMBusScanDecode::onDatagram(std::span<const std::uint8_t> datagram) {
    // While a reception closes the receive flag is still set: the converter's
    // reply to the disable command is its answer, not a telegram.
    const int step = Step_Scan;
    const bool closingReply = step >= 500 && step <= 502 && Is_Text(datagram, Reply_Configuration_Disabled);
    if (MBusType == mtWireless && Wireless_Receive_Message && !closingReply) {
        // A radio telegram, handled at once on this thread; never an answer.
        try {
            std::lock_guard lock(results_.mutex);
            const TTelegramResult r = receiver_.Receive(datagram, RadioModule, results_.Wireless);
            if (r.accepted && UpdateListWirelessSlave) {
                try {
                    lastTelegram_ = datagram;
                    UpdateListWirelessSlave(r.index, results_.Wireless[static_cast<std::size_t>(r.index)]);
                    lastTelegram_ = {};
                } catch (...) {
                    lastTelegram_ = {};
                    // The window's troubles do not end the reception.
                }
            }
        } catch (const std::exception& e) {
            // A telegram the cipher library refused (or that library missing)
            // is ignored; the first reason is kept for the window to show.
            std::lock_guard lock(mutex_);
            if (decryptionFailure_.empty()) decryptionFailure_ = e.what();
        }
        return;
    }
    if (MBusType == mtWireless && lateTelegram(datagram)) return;
    {
        std::lock_guard lock(mutex_);
        // The answer buffer is smaller than the socket's: a longer datagram is cut.
        const std::size_t n = std::min(datagram.size(), Ans_Array.size());
        std::copy_n(datagram.begin(), n, Ans_Array.begin());
        Ans_Len = static_cast<std::int32_t>(n);
        ++answerCount_;
        Answer_Arrived = true;
    }
    wake_.notify_all();
}

// A radio telegram forwarded just before the module left receiving for a
// key installation reaches the engine as it waits for the module's answer.
// No answer of the modules has a telegram's length (Telit: t[0] + 3, RadioCrafts:
// t[0] + 1), so such a datagram is dropped instead of ending the run.
bool TMBusScanDecode::lateTelegram(std::span<const std::uint8_t> d) const {
    const int step = Step_Scan;
    const bool installing = (step >= 200 && step <= 221) || (step >= 400 && step <= 419) || step == 132 ||
                            step == 133 || step == 318 || step == 319;
    if (!installing || d.empty()) return false;
    return d.size() == Datagram_Length(Radio_Module_Facts(RadioModule), d[0]);
}

void TMBusScanDecode::Send_Command(std::string_view text, std::uint16_t port) {
    Req_Array.assign(text.begin(), text.end());
    Send_Command(port);
}

void TMBusScanDecode::Send_Command(std::uint16_t port) {
    awaitAnswer_ = true;
    {
        std::lock_guard lock(mutex_);
        Answer_Arrived = false;
        Start_Send = std::chrono::steady_clock::now();
    }
    UDP_Server.send(IP_Address, port, Req_Array);
}

Bytes TMBusScanDecode::answer() {
    std::lock_guard lock(mutex_);
    return Bytes(Ans_Array.begin(), Ans_Array.begin() + Ans_Len);
}

bool TMBusScanDecode::timedOut() const {
    return std::chrono::steady_clock::now() - Start_Send > scaled(TimeOut_Calc, true);
}

std::chrono::microseconds TMBusScanDecode::scaled(std::int32_t ms, bool isTimeOut) const {
    const double scale = timeScale_;
    std::chrono::microseconds d(static_cast<std::int64_t>(static_cast<double>(ms) * 1000.0 * scale));
    if (isTimeOut && scale < 1.0) d = std::max<std::chrono::microseconds>(d, Min_Scaled_TimeOut);
    return d;
}

// A pause of the protocol; an abort or the engine's end cuts it short.
void TMBusScanDecode::pause(std::int32_t ms) {
    const auto d = scaled(ms, false);
    if (d.count() <= 0) return;
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, d, [this] { return FAbortScan || FExit; });
}

void TMBusScanDecode::sendEvent(int event, int value, int found, int kind) {
    if (!Update_Slave_List) return;
    try {
        Update_Slave_List(event, value, found, kind);
    } catch (...) {
        // The window's troubles do not end the run.
    }
}

bool TMBusScanDecode::decodeFrame(const Bytes& frame, std::int32_t& number) {
    bool noFurtherFrames = true;
    {
        std::lock_guard lock(results_.mutex);
        const int index = decoder_.Decode_Wired_Frame(results_.Wired, Num_Frame_Read == 0 ? -1 : Index_Device, frame,
                                                      noFurtherFrames);
        if (index >= 0) {
            Index_Device = index;
            const auto& id = results_.Wired[static_cast<std::size_t>(index)].Secondary_Addresss;
            number = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::strtoul(id.c_str(), nullptr, 16)));
        }
    }
    ++Num_Frame_Read;
    return !(noFurtherFrames || Num_Frame_Read >= Cut_After);
}

// The closing steps base .. base + 3 of a run: leave the converter's mode
// (at most three attempts), close the transport and end the run.
void TMBusScanDecode::stepClosing(int base, std::string_view command, std::string_view reply, bool clearStop) {
    const std::uint16_t port = MBusType == mtWired ? converterPort_.load() : Port_Wireless;
    switch (Step_Scan - base) {
    case 0:
        Count_Disable_Analyzer = 0;
        FAbortScan = false;
        if (clearStop) FStopScan = false;
        Step_Scan = base + 1;
        break;
    case 1:
        if (Select_Hardware != shEthernet || Count_Disable_Analyzer >= 3) {
            Step_Scan = base + 3;
            break;
        }
        ++Count_Disable_Analyzer;
        setTimeOut(textTimeOut());
        Send_Command(command, port);
        Step_Scan = base + 2;
        break;
    case 2:
        if (answerArrived() && Is_Text(answer(), reply)) {
            Step_Scan = base + 3;
        } else if (answerArrived() || timedOut()) {
            Step_Scan = base + 1;
        }
        break;
    case 3:
        Wireless_Receive_Message = false;
        UDP_Server.close();
        // The end event comes before the run is seen to end: whoever waits
        // for the end has had every event.
        if (Enable_Send_In_Last_Step && MBusType == mtWired)
            sendEvent(3, 0, 0, static_cast<int>(Type_To_Send_In_Last_Step));
        {
            std::lock_guard lock(mutex_);
            FInScan = false;
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Wired steps

void TMBusScanDecode::stepWired() {
    if (FAbortScan) Step_Scan = 200;
    const bool ethernet = Select_Hardware == shEthernet;
    const std::uint16_t port = converterPort_;
    const int step = Step_Scan;
    switch (step) {
    case 0:
        Enable_Send_In_Last_Step = false;
        FResult = 1;
        if (!ethernet) {
            Step_Scan = ScanType == saSecondaryAddress ? 100 : 2;
            break;
        }
        setTimeOut(textTimeOut());
        Send_Command(Cmd_Enable_Analyzer, port);
        Step_Scan = 1;
        break;
    case 1:
        if (answerArrived() && Is_Text(answer(), Reply_Analyzer_Enabled)) {
            ID_Dev_Primary = -1;
            Step_Scan = 300;
        } else if (answerArrived() || timedOut()) {
            FResult = 2;
            Step_Scan = 200;
        }
        break;
    case 300:
        FResult = 1;
        if (!ethernet) {
            Step_Scan = ScanType == saSecondaryAddress ? 100 : 2;
            break;
        }
        setTimeOut(textTimeOut());
        Req_Array = Set_Line_Command(Baudrate, Parity);
        Send_Command(port);
        Step_Scan = 301;
        break;
    case 301:
        if (answerArrived() && Is_Text(answer(), Reply_Line_Done)) {
            Step_Scan = ScanType == saSecondaryAddress ? 100 : 2;
        } else if (answerArrived() || timedOut()) {
            FResult = 2;
            Step_Scan = 200;
        }
        break;

    // Primary search.
    case 2:
        setTimeOut(shortTimeOut());
        ID_Dev_Primary = -1;
        sendEvent(1, 0, 0, 1);
        pause(500);
        Req_Array = Snd_Nke_Frame(Address_Broadcast);
        Send_Command(port);
        Step_Scan = 3;
        break;
    case 3:
        if (answerArrived() || timedOut()) Step_Scan = 4;
        break;
    case 4:
        setTimeOut(shortTimeOut());
        Num_Frame_Read = 0;
        ++ID_Dev_Primary;
        if (ID_Dev_Primary <= 250 && !FStopScan) {
            Step_Scan = App_Reset ? 5 : SND_NKE ? 7 : 9;
        } else {
            Type_To_Send_In_Last_Step = 1;
            Enable_Send_In_Last_Step = true;
            FResult = 1;
            Step_Scan = 200;
        }
        break;
    case 5:
        pause(500);
        Req_Array = App_Reset_Frame(Snd_Ud_C(Fix_C_Field, Fix_C_Field_Value),
                                    static_cast<std::uint8_t>(ID_Dev_Primary), App_Reset_Byte);
        Send_Command(port);
        Step_Scan = 6;
        break;
    case 6:
        if ((answerArrived() && Is_Single_Ack(answer())) || timedOut()) Step_Scan = SND_NKE ? 7 : 9;
        break;
    case 7:
        pause(500);
        Req_Array = Snd_Nke_Frame(static_cast<std::uint8_t>(ID_Dev_Primary));
        Send_Command(port);
        Step_Scan = 8;
        break;
    case 8:
        if ((answerArrived() && Is_Single_Ack(answer())) || timedOut()) Step_Scan = 9;
        break;
    case 9:
        setTimeOut(longTimeOut());
        pause(500);
        Req_Array = Req_Ud2_Frame(Req_Ud2_C(Num_Frame_Read, Fix_C_Field, Fix_C_Field_Value),
                                  static_cast<std::uint8_t>(ID_Dev_Primary));
        Send_Command(port);
        Step_Scan = 10;
        break;
    case 10: {
        ID_Dev_Found = false;
        if (answerArrived()) {
            const Bytes a = answer();
            std::int32_t number = 0;
            if (Is_Long_Frame(a)) {
                if (!decodeFrame(a, number)) {
                    ID_Dev_Found = true;
                    sendEvent(2, ID_Dev_Primary, 1, 1);
                    Step_Scan = 4;
                } else {
                    Step_Scan = 9;
                }
            } else {
                sendEvent(2, ID_Dev_Primary, 0, 1);
                Step_Scan = 4;
            }
        }
        if (timedOut() && !ID_Dev_Found) {
            sendEvent(2, ID_Dev_Primary, 0, 1);
            Step_Scan = 4;
        }
        break;
    }

    // Secondary search.
    case 100:
        setTimeOut(shortTimeOut());
        sendEvent(1, 0, 0, 2);
        Step_Scan = SND_NKE ? 101 : App_Reset ? 103 : 105;
        break;
    case 101:
        pause(800);
        Req_Array = Snd_Nke_Frame(Address_Selected);
        Send_Command(port);
        Step_Scan = 102;
        break;
    case 102:
        if ((answerArrived() && Is_Single_Ack(answer())) || timedOut()) Step_Scan = App_Reset ? 103 : 105;
        break;
    case 103:
        pause(800);
        Req_Array = App_Reset_Frame(Snd_Ud_C(Fix_C_Field, Fix_C_Field_Value), Address_Broadcast, App_Reset_Byte);
        Send_Command(port);
        Step_Scan = 104;
        break;
    case 104:
        if ((answerArrived() && Is_Single_Ack(answer())) || timedOut()) Step_Scan = 105;
        break;
    case 105:
        pause(800);
        Req_Array = Snd_Nke_Frame(Address_Broadcast);
        Send_Command(port);
        Step_Scan = 106;
        break;
    case 106:
        if (answerArrived() || timedOut()) Step_Scan = 107;
        break;
    case 107:
        index_.fill(-1);
        Step_Scan = 108;
        break;
    case 124:
        setTimeOut(longTimeOut());
        pause(800);
        Req_Array = Req_Ud2_Frame(Req_Ud2_C(Num_Frame_Read, Fix_C_Field, Fix_C_Field_Value), Address_Selected);
        Send_Command(port);
        Step_Scan = 125;
        break;
    case 125: {
        ID_Dev_Found = false;
        if (timedOut()) {
            setTimeOut(shortTimeOut());
            Step_Scan = Sec_Add_Next_Step;
        } else if (answerArrived()) {
            const Bytes a = answer();
            std::int32_t number = 0;
            if (Is_Long_Frame(a)) {
                if (!decodeFrame(a, number)) {
                    setTimeOut(shortTimeOut());
                    ID_Dev_Found = true;
                    sendEvent(2, number, 1, 2);
                    Step_Scan = Sec_Add_Next_Step;
                } else {
                    Step_Scan = 124;
                }
            } else {
                setTimeOut(shortTimeOut());
                Sec_Add_Next_Step = std::min(Sec_Add_Next_Step + 2, 122);
                Step_Scan = Sec_Add_Next_Step;
            }
        }
        break;
    }

    // Closing: leave analyzer mode, at most three attempts.
    case 200:
    case 201:
    case 202:
    case 203: stepClosing(200, Cmd_Disable_Analyzer, Reply_Analyzer_Disabled, false); break;

    default:
        if (step >= 108 && step <= 122 && step % 2 == 0) {
            // Digit level A (108) .. H (122).
            const int level = (step - 108) / 2;
            if (FStopScan) {
                Step_Scan = 200;
                break;
            }
            ++digit(level);
            for (int l = level + 1; l < 8; ++l) digit(l) = -1;
            if (digit(level) > 9) {
                if (level == 0) {
                    Type_To_Send_In_Last_Step = 2;
                    Enable_Send_In_Last_Step = true;
                    Step_Scan = 200;
                } else {
                    Step_Scan = step - 2;
                }
                break;
            }
            pause(800);
            Req_Array = Select_Frame(Snd_Ud_C(Fix_C_Field, Fix_C_Field_Value), index_);
            Send_Command(port);
            Step_Scan = step + 1;
        } else if (step >= 109 && step <= 123 && step % 2 == 1) {
            const int levelStep = step - 1;
            if (timedOut()) {
                Step_Scan = levelStep;
            } else if (answerArrived()) {
                const Bytes a = answer();
                if (Is_Single_Ack(a)) {
                    Num_Frame_Read = 0;
                    Sec_Add_Next_Step = levelStep;
                    Step_Scan = 124;
                } else if (Is_No_Slave(a) || step == 123) {
                    Step_Scan = levelStep;
                } else {
                    Step_Scan = step + 1; // a collision: one digit more
                }
            }
        }
        break;
    }
}

} // namespace tessarel::scan

namespace tessarel::scan {

// ---------------------------------------------------------------------------
// Wireless steps

namespace {


// The Telit set-up, one command per pair of steps from 100; "-" marks the
// value filled in from the run (mode, channel).
struct TelitSetup {
    std::string_view text;
    bool leftOutInN; // not sent in modes N1 and N2
};
constexpr TelitSetup kTelitSetup[] = {
    {"+++", false},        {"ATR\r", false},      {"ATS400=-\r", false}, {"ATS401=0\r", false},
    {"ATS402=191\r", false}, {"ATS420=-\r", false}, {"ATS421=0\r", true},  {"ATS422=3\r", false},
    {"ATS430=5\r", false}, {"ATS431=5\r", false}, {"ATS440=0\r", false}, {"ATS441=0\r", false},
    {"ATS442=0\r", true},  {"ATS452=0\r", false}, {"ATS453=0\r", false}, {"ATS454=0\r", true},
    {"ATO\r", false},
};
constexpr int kTelitSetupCount = static_cast<int>(std::size(kTelitSetup));
constexpr int kTelitAto = kTelitSetupCount - 1;

// Mode byte of the RadioCrafts set-up block, by mode number.
struct RadioCraftsMode {
    std::int32_t mode;
    std::uint8_t byte;
};
constexpr RadioCraftsMode kRadioCraftsModes[] = {
    {Mode_S, 0x03}, {Mode_T, 0x01}, {Mode_C, 0x0A}, {Mode_N1, 0x11}, {Mode_N2, 0x10},
};

std::uint8_t radioCraftsMode(std::int32_t mode) {
    for (const auto& m : kRadioCraftsModes)
        if (m.mode == mode) return m.byte;
    return 0x01;
}

std::string atRegister(int reg, int value) { return "ATS" + std::to_string(reg) + "=" + std::to_string(value) + "\r"; }

} // namespace

template <class Pred> bool TMBusScanDecode::expect(Pred ok, int next) {
    if (answerArrived()) {
        if (ok(answer())) {
            Step_Scan = next;
            return true;
        }
    } else if (!timedOut()) {
        return false; // still waiting
    }
    FResult = 2;
    Step_Scan = 500;
    return false;
}

bool TMBusScanDecode::expectText(std::string_view text, int next) {
    return expect([&](const Bytes& a) { return Is_Text(a, text); }, next);
}

bool TMBusScanDecode::expectPrompt(int next) {
    return expect([](const Bytes& a) { return a.size() == 1 && a[0] == Prompt; }, next);
}

bool TMBusScanDecode::expectPromptFirst(int next) {
    return expect([](const Bytes& a) { return !a.empty() && a[0] == Prompt; }, next);
}

void TMBusScanDecode::sendBytes(std::initializer_list<std::uint8_t> bytes, std::uint16_t port) {
    Req_Array.assign(bytes);
    Send_Command(port);
}

void TMBusScanDecode::stepWireless() {
    if (FStopScan || FAbortScan) Step_Scan = 500;
    const std::uint16_t port = Port_Wireless;
    const int step = Step_Scan;
    // Every wait lasts this long; the steps of a shorter wait set theirs
    // both when they send and when they wait.
    setTimeOut(textTimeOut());

    // The meter whose key is being installed.
    auto keyMeter = [this] {
        std::lock_guard lock(results_.mutex);
        const auto i = static_cast<std::size_t>(Wireless_Key_Index);
        return i < results_.Wireless.size() ? results_.Wireless[i] : TSlave_wMBus{};
    };
    auto positionByte = [this] {
        std::lock_guard lock(results_.mutex);
        const auto i = static_cast<std::size_t>(Wireless_Key_Index);
        return static_cast<std::uint8_t>(i < results_.Wireless.size() ? results_.Wireless[i].RadioCrafts_Ind_Tab_Decript : 0);
    };

    if (step >= 100 && step <= 133) {
        // Telit set-up: even steps send, odd steps wait for "OK\r".
        const int k = (step - 100) / 2;
        const bool nMode = wMBusMode == Mode_N1 || wMBusMode == Mode_N2;
        if (step % 2 == 0) {
            if (nMode && kTelitSetup[k].leftOutInN) {
                Step_Scan = step + 2;
                return;
            }
            std::string text(kTelitSetup[k].text);
            if (k == 2) text = atRegister(400, wMBusMode);
            if (k == 5) text = atRegister(420, wMBusRadioChannel);
            Send_Command(text, port);
            Step_Scan = step + 1;
        } else if (expectText(Reply_OK, step + 1) && k == kTelitAto) {
            Wireless_Receive_Message = true;
            Step_Scan = 134;
        }
        return;
    }
    if (step >= 202 && step <= 217) {
        // Telit key installation: the meter's application-layer identity.
        const int j = (step - 202) / 2;
        if (step % 2 == 0) {
            const TSlave_wMBus m = keyMeter();
            const auto address = static_cast<std::uint32_t>(m.ALA_Address);
            const int values[] = {m.ALA_Manufacturer & 0xFF, m.ALA_Manufacturer >> 8,
                                  static_cast<int>(address & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                                  static_cast<int>((address >> 16) & 0xFF), static_cast<int>(address >> 24),
                                  m.ALA_Version, m.ALA_DeviceType};
            Send_Command(atRegister(461 + j, values[j]), port);
            Step_Scan = step + 1;
        } else {
            expectText(Reply_OK, step + 1);
        }
        return;
    }
    if (step >= 310 && step <= 317 && step != 312) {
        // RadioCrafts set-up: clearing the key table positions.
        switch (step) {
        case 310:
            if (Index_RadioCrafts_Erase_Position >= 63) {
                Step_Scan = 318;
                return;
            }
            sendBytes({'B'}, port);
            Step_Scan = 311;
            return;
        case 311: expectPrompt(313); return;
        case 313:
            if (Index_RadioCrafts_Erase_Position >= 64) {
                Step_Scan = 318;
                return;
            }
            ++Index_RadioCrafts_Erase_Position;
            Step_Scan = 314;
            return;
        case 314:
            setTimeOut(Add_TimeOut + 100);
            sendBytes({static_cast<std::uint8_t>(Index_RadioCrafts_Erase_Position)}, port);
            Step_Scan = 315;
            return;
        case 315:
            setTimeOut(Add_TimeOut + 100);
            if (answerArrived() || timedOut()) Step_Scan = 316;
            return;
        case 316:
            sendBytes({0, 0, 0, 0, 0, 0, 0, 0}, port);
            Step_Scan = 317;
            return;
        case 317: expectPromptFirst(310); return;
        }
    }

    switch (step) {
    case 0:
        if (Select_Hardware != shEthernet) return; // nothing is sent over the serial port
        Wireless_Receive_Message = false;
        FResult = 1;
        Send_Command(Cmd_Enable_Configuration, port);
        Step_Scan = 1;
        break;
    case 1: expectText(Reply_Configuration_Enabled, 2); break;
    case 2:
        FResult = 1;
        Send_Command(Cmd_Type_Radio_Module, port);
        Step_Scan = 3;
        break;
    case 3: {
        const Bytes reply = answerArrived() ? answer() : Bytes{};
        const auto modules = Radio_Modules();
        const auto fitted = std::find_if(modules.begin(), modules.end(),
                                         [&](const TRadioModuleFacts& f) { return Is_Text(reply, f.typeReply); });
        if (answerArrived() && fitted != modules.end()) {
            RadioModule = fitted->module;
            Step_Scan = fitted->setupStep;
        } else if (answerArrived() || timedOut()) {
            FResult = 2;
            Step_Scan = 500;
        }
        break;
    }
    case 134: break; // receiving: the receive thread handles the telegrams

    // Telit key installation.
    case 200:
        Wireless_Receive_Message = false;
        Index_Key_Send = 0;
        Send_Command("+++", port);
        Step_Scan = 201;
        break;
    case 201: expectText(Reply_OK, 202); break;
    case 218:
        Send_Command(atRegister(470 + Index_Key_Send, Wireless_Key[static_cast<std::size_t>(Index_Key_Send)]), port);
        Step_Scan = 219;
        break;
    case 219:
        if (expectText(Reply_OK, 218) && ++Index_Key_Send >= 16) Step_Scan = 220;
        break;
    case 220:
        Send_Command("ATS460=5\r", port);
        Step_Scan = 221;
        break;
    case 221: expectText(Reply_OK, 132); break; // back to receiving through "ATO\r"

    // RadioCrafts set-up.
    case 300:
        sendBytes({0x00}, port);
        Index_RadioCrafts_Position_Used = 1;
        Step_Scan = 301;
        break;
    case 301: expectPrompt(302); break;
    case 302:
        sendBytes({'0'}, port);
        Step_Scan = 303;
        break;
    case 303: expect([](const Bytes& a) { return a.size() == 257 && a.back() == Prompt; }, 304); break;
    case 304:
        sendBytes({'M'}, port);
        Step_Scan = 305;
        break;
    case 305: expectPrompt(306); break;
    case 306:
        setTimeOut(Add_TimeOut + 500);
        sendBytes({0x03, radioCraftsMode(wMBusMode), 0x04, 0x00, 0x05, 0x01, 0x12, 0x01, 0x16, 0x17, 0x3A, 0x01, 0x3D,
                   0x02, 0x37, 0x01},
                  port);
        Step_Scan = 307;
        break;
    case 307:
        setTimeOut(Add_TimeOut + 500);
        if (answerArrived() || timedOut()) Step_Scan = 308;
        break;
    case 308:
        sendBytes({0xFF}, port);
        Step_Scan = 309;
        break;
    case 309:
        if (expectPrompt(310)) Index_RadioCrafts_Erase_Position = 0;
        break;
    case 318:
        sendBytes({'X'}, port);
        awaitAnswer_ = false; // the module leaves its configuration at once
        Step_Scan = 319;
        break;
    case 319:
        Wireless_Receive_Message = true;
        Step_Scan = 320;
        break;
    case 320: break;

    // RadioCrafts key installation.
    case 400:
        Wireless_Receive_Message = false;
        sendBytes({0x00}, port);
        Step_Scan = 401;
        break;
    case 401: expectPrompt(402); break;
    case 402:
        sendBytes({'B'}, port);
        Step_Scan = 403;
        break;
    case 403: expectPrompt(404); break;
    case 404:
    case 410:
    case 416:
        setTimeOut(Add_TimeOut + 100);
        sendBytes({positionByte()}, port);
        Step_Scan = step + 1;
        break;
    case 405:
    case 411:
    case 417:
        setTimeOut(Add_TimeOut + 100);
        if (answerArrived() || timedOut()) Step_Scan = step + 1;
        break;
    case 406: {
        const TSlave_wMBus m = keyMeter();
        const auto a = static_cast<std::uint32_t>(m.ALA_Address);
        sendBytes({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a >> 16),
                   static_cast<std::uint8_t>(a >> 24), static_cast<std::uint8_t>(m.ALA_Manufacturer),
                   static_cast<std::uint8_t>(m.ALA_Manufacturer >> 8), m.ALA_Version, m.ALA_DeviceType},
                  port);
        Step_Scan = 407;
        break;
    }
    case 407: expectPromptFirst(408); break;
    case 408:
        sendBytes({'K'}, port);
        Step_Scan = 409;
        break;
    case 409: expectPrompt(410); break;
    case 412:
        Req_Array.assign(Wireless_Key.begin(), Wireless_Key.end());
        Send_Command(port);
        Step_Scan = 413;
        break;
    case 413: expectPromptFirst(414); break;
    case 414:
        sendBytes({'A'}, port);
        Step_Scan = 415;
        break;
    case 415: expectPrompt(416); break;
    case 418:
        sendBytes({0x00, 0x40}, port);
        Step_Scan = 419;
        break;
    case 419: expectPrompt(318); break; // back to receiving

    // Leaving configuration mode, at most three attempts.
    case 500:
    case 501:
    case 502:
    case 503: stepClosing(500, Cmd_Disable_Configuration, Reply_Configuration_Disabled, true); break;
    default: break;
    }
}

} // namespace tessarel::scan
