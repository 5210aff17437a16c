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
    if (!UDP_Server.open(0)) return false;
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

void TMBusScanDecode::Stop_Scan() { FStopScan = true; }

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
    if (!FInScan || (!sent && Step_Scan != stepBefore)) return;
    std::unique_lock lock(mutex_);
    const auto deadline = Start_Send + scaled(TimeOut_Calc, true) + std::chrono::milliseconds(1);
    wake_.wait_until(lock, deadline, [&] {
        return (Answer_Arrived && (sent || answerCount_ != seen)) || FAbortScan || !FInScan || FExit;
    });
}

void TMBusScanDecode::executeStep() {
    if (MBusType == mtWired) stepWired();
}

// ---------------------------------------------------------------------------
// Transport

void TMBusScanDecode::onDatagram(std::span<const std::uint8_t> datagram) {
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

void TMBusScanDecode::Send_Command(std::string_view text, std::uint16_t port) {
    Req_Array.assign(text.begin(), text.end());
    Send_Command(port);
}

void TMBusScanDecode::Send_Command(std::uint16_t port) {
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

    // Closing.
    case 200:
        Count_Disable_Analyzer = 0;
        FAbortScan = false;
        Step_Scan = 201;
        break;
    case 201:
        if (!ethernet || Count_Disable_Analyzer >= 3) {
            Step_Scan = 203;
            break;
        }
        ++Count_Disable_Analyzer;
        setTimeOut(textTimeOut());
        Send_Command(Cmd_Disable_Analyzer, port);
        Step_Scan = 202;
        break;
    case 202:
        if (answerArrived() && Is_Text(answer(), Reply_Analyzer_Disabled)) {
            Step_Scan = 203;
        } else if (answerArrived() || timedOut()) {
            Step_Scan = 201;
        }
        break;
    case 203:
        UDP_Server.close();
        {
            std::lock_guard lock(mutex_);
            FInScan = false;
        }
        if (Enable_Send_In_Last_Step) sendEvent(3, 0, 0, static_cast<int>(Type_To_Send_In_Last_Step));
        break;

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
