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
    Step_Scan = Enable_Analyzer;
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
    Step_Scan = Enable_Configuration;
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
    const bool closingReply =
        step >= Wireless_Closing && step <= Wireless_Closing + 2 && Is_Text(datagram, Reply_Configuration_Disabled);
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
        Answer_Time = std::chrono::steady_clock::now();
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
    const bool installing = (step >= Telit_Key && step <= Telit_Key + 21) || (step >= Rc_Key && step <= Rc_Key + 19) ||
                            step == Telit_Receiving - 2 || step == Telit_Receiving - 1 || step == Rc_Receiving - 2 ||
                            step == Rc_Receiving - 1;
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

// Where the time-out is tested before the answer, an answer is judged by when
// it arrived, not by when this thread looks at it: a thread held up past the
// time-out does not drop an answer that came in time.
bool TMBusScanDecode::answeredInTime() const {
    std::lock_guard lock(mutex_);
    return Answer_Arrived && Answer_Time - Start_Send <= scaled(TimeOut_Calc, true);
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
            sendEvent(Event_Search_Complete, 0, 0, static_cast<int>(Type_To_Send_In_Last_Step));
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
    if (FAbortScan) Step_Scan = Closing;
    const bool ethernet = Select_Hardware == shEthernet;
    const std::uint16_t port = converterPort_;
    const int step = Step_Scan;
    switch (step) {
    case Enable_Analyzer:
        Enable_Send_In_Last_Step = false;
        FResult = Result_Done;
        if (!ethernet) {
            Step_Scan = ScanType == saSecondaryAddress ? Secondary_Start : Primary_Start;
            break;
        }
        setTimeOut(textTimeOut());
        Send_Command(Cmd_Enable_Analyzer, port);
        Step_Scan = Analyzer_Reply;
        break;
    case Analyzer_Reply:
        if (answerArrived() && Is_Text(answer(), Reply_Analyzer_Enabled)) {
            ID_Dev_Primary = -1;
            Step_Scan = Set_Line;
        } else if (answerArrived() || timedOut()) {
            FResult = Result_Converter_Unanswered;
            Step_Scan = Closing;
        }
        break;
    case Set_Line:
        FResult = Result_Done;
        if (!ethernet) {
            Step_Scan = ScanType == saSecondaryAddress ? Secondary_Start : Primary_Start;
            break;
        }
        setTimeOut(textTimeOut());
        Req_Array = Set_Line_Command(Baudrate, Parity);
        Send_Command(port);
        Step_Scan = Set_Line_Reply;
        break;
    case Set_Line_Reply:
        if (answerArrived() && Is_Text(answer(), Reply_Line_Done)) {
            Step_Scan = ScanType == saSecondaryAddress ? Secondary_Start : Primary_Start;
        } else if (answerArrived() || timedOut()) {
            FResult = Result_Converter_Unanswered;
            Step_Scan = Closing;
        }
        break;

    // Primary search.
    case Primary_Start:
        setTimeOut(shortTimeOut());
        ID_Dev_Primary = -1;
        sendEvent(Event_Search_Started, 0, 0, Kind_Primary);
        pause(500);
        Req_Array = Snd_Nke_Frame(Address_Broadcast);
        Send_Command(port);
        Step_Scan = Primary_Broadcast_Reply;
        break;
    case Primary_Broadcast_Reply:
        if (answerArrived() || timedOut()) Step_Scan = Next_Primary;
        break;
    case Next_Primary:
        setTimeOut(shortTimeOut());
        Num_Frame_Read = 0;
        ++ID_Dev_Primary;
        if (ID_Dev_Primary <= 250 && !FStopScan) {
            Step_Scan = App_Reset ? Primary_App_Reset : SND_NKE ? Primary_Snd_Nke : Primary_Read;
        } else {
            Type_To_Send_In_Last_Step = Kind_Primary;
            Enable_Send_In_Last_Step = true;
            FResult = Result_Done;
            Step_Scan = Closing;
        }
        break;
    case Primary_App_Reset:
        pause(500);
        Req_Array = App_Reset_Frame(Snd_Ud_C(Fix_C_Field, Fix_C_Field_Value),
                                    static_cast<std::uint8_t>(ID_Dev_Primary), App_Reset_Byte);
        Send_Command(port);
        Step_Scan = Primary_App_Reset_Reply;
        break;
    case Primary_App_Reset_Reply:
        if ((answerArrived() && Is_Single_Ack(answer())) || timedOut()) Step_Scan = SND_NKE ? Primary_Snd_Nke : Primary_Read;
        break;
    case Primary_Snd_Nke:
        pause(500);
        Req_Array = Snd_Nke_Frame(static_cast<std::uint8_t>(ID_Dev_Primary));
        Send_Command(port);
        Step_Scan = Primary_Snd_Nke_Reply;
        break;
    case Primary_Snd_Nke_Reply:
        if ((answerArrived() && Is_Single_Ack(answer())) || timedOut()) Step_Scan = Primary_Read;
        break;
    case Primary_Read:
        setTimeOut(longTimeOut());
        pause(500);
        Req_Array = Req_Ud2_Frame(Req_Ud2_C(Num_Frame_Read, Fix_C_Field, Fix_C_Field_Value),
                                  static_cast<std::uint8_t>(ID_Dev_Primary));
        Send_Command(port);
        Step_Scan = Primary_Read_Reply;
        break;
    case Primary_Read_Reply: {
        // The time-out counts only without an answer: testing both would
        // report the address twice, or cut off a slave that has more frames.
        if (answerArrived()) {
            const Bytes a = answer();
            std::int32_t number = 0;
            if (Is_Long_Frame(a)) {
                if (!decodeFrame(a, number)) {
                    sendEvent(Event_Address, ID_Dev_Primary, 1, Kind_Primary);
                    Step_Scan = Next_Primary;
                } else {
                    Step_Scan = Primary_Read;
                }
            } else {
                sendEvent(Event_Address, ID_Dev_Primary, 0, Kind_Primary);
                Step_Scan = Next_Primary;
            }
        } else if (timedOut()) {
            sendEvent(Event_Address, ID_Dev_Primary, 0, Kind_Primary);
            Step_Scan = Next_Primary;
        }
        break;
    }

    // Secondary search.
    case Secondary_Start:
        setTimeOut(shortTimeOut());
        sendEvent(Event_Search_Started, 0, 0, Kind_Secondary);
        Step_Scan = SND_NKE ? Secondary_Snd_Nke : App_Reset ? Secondary_App_Reset : Secondary_Broadcast;
        break;
    case Secondary_Snd_Nke:
        pause(800);
        Req_Array = Snd_Nke_Frame(Address_Selected);
        Send_Command(port);
        Step_Scan = Secondary_Snd_Nke_Reply;
        break;
    case Secondary_Snd_Nke_Reply:
        if ((answerArrived() && Is_Single_Ack(answer())) || timedOut()) Step_Scan = App_Reset ? Secondary_App_Reset : Secondary_Broadcast;
        break;
    case Secondary_App_Reset:
        pause(800);
        Req_Array = App_Reset_Frame(Snd_Ud_C(Fix_C_Field, Fix_C_Field_Value), Address_Broadcast, App_Reset_Byte);
        Send_Command(port);
        Step_Scan = Secondary_App_Reset_Reply;
        break;
    case Secondary_App_Reset_Reply:
        if ((answerArrived() && Is_Single_Ack(answer())) || timedOut()) Step_Scan = Secondary_Broadcast;
        break;
    case Secondary_Broadcast:
        pause(800);
        Req_Array = Snd_Nke_Frame(Address_Broadcast);
        Send_Command(port);
        Step_Scan = Secondary_Broadcast_Reply;
        break;
    case Secondary_Broadcast_Reply:
        if (answerArrived() || timedOut()) Step_Scan = Secondary_Digits;
        break;
    case Secondary_Digits:
        index_.fill(-1);
        Step_Scan = Select_Level_A;
        break;
    case Secondary_Read:
        setTimeOut(longTimeOut());
        pause(800);
        Req_Array = Req_Ud2_Frame(Req_Ud2_C(Num_Frame_Read, Fix_C_Field, Fix_C_Field_Value), Address_Selected);
        Send_Command(port);
        Step_Scan = Secondary_Read_Reply;
        break;
    case Secondary_Read_Reply: {
        if (timedOut() && !answeredInTime()) {
            setTimeOut(shortTimeOut());
            Step_Scan = Sec_Add_Next_Step;
        } else if (answerArrived()) {
            const Bytes a = answer();
            std::int32_t number = 0;
            if (Is_Long_Frame(a)) {
                if (!decodeFrame(a, number)) {
                    setTimeOut(shortTimeOut());
                    sendEvent(Event_Address, number, 1, Kind_Secondary);
                    Step_Scan = Sec_Add_Next_Step;
                } else {
                    Step_Scan = Secondary_Read;
                }
            } else {
                setTimeOut(shortTimeOut());
                Sec_Add_Next_Step = std::min(Sec_Add_Next_Step + 2, static_cast<std::int32_t>(Select_Level_H));
                Step_Scan = Sec_Add_Next_Step;
            }
        }
        break;
    }

    // Closing: leave analyzer mode, at most three attempts.
    case Closing:
    case Closing + 1:
    case Closing + 2:
    case Closing + 3: stepClosing(Closing, Cmd_Disable_Analyzer, Reply_Analyzer_Disabled, false); break;

    default:
        if (step >= Select_Level_A && step <= Select_Level_H && step % 2 == 0) {
            // Digit level A (108) .. H (122).
            const int level = (step - Select_Level_A) / 2;
            if (FStopScan) {
                Step_Scan = Closing;
                break;
            }
            ++digit(level);
            for (int l = level + 1; l < 8; ++l) digit(l) = -1;
            if (digit(level) > 9) {
                if (level == 0) {
                    Type_To_Send_In_Last_Step = Kind_Secondary;
                    Enable_Send_In_Last_Step = true;
                    Step_Scan = Closing;
                } else {
                    Step_Scan = step - 2;
                }
                break;
            }
            pause(800);
            Req_Array = Select_Frame(Snd_Ud_C(Fix_C_Field, Fix_C_Field_Value), index_);
            Send_Command(port);
            Step_Scan = step + 1;
        } else if (step >= Select_Level_A + 1 && step <= Select_Level_H_Reply && step % 2 == 1) {
            const int levelStep = step - 1;
            if (timedOut() && !answeredInTime()) {
                Step_Scan = levelStep;
            } else if (answerArrived()) {
                const Bytes a = answer();
                if (Is_Single_Ack(a)) {
                    Num_Frame_Read = 0;
                    Sec_Add_Next_Step = levelStep;
                    Step_Scan = Secondary_Read;
                } else if (Is_No_Slave(a) || step == Select_Level_H_Reply) {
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
