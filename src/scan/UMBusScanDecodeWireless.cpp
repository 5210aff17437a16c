// The wireless steps of the scan engine: the converter's configuration mode,
// the set-up of the radio module fitted, receiving, key installations and
// closing (the step map is in UMBusScanDecode.h).
#include "scan/UMBusScanDecode.h"

#include <algorithm>
#include <cstdlib>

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
// Indexed by k = (step - 100) / 2, so steps 100..133 cover the 17 entries: even steps send, odd
// steps wait for the reply. Entries 2 and 5 are replaced by the run's mode and channel; for
// example, step 104 gives k = 2 and, with Mode_T, sends "ATS400=5\r".
constexpr TelitSetup kTelitSetup[] = {
    {"+++", false},        {"ATR\r", false},      {"ATS400=-\r", false}, {"ATS401=0\r", false},
    {"ATS402=191\r", false}, {"ATS420=-\r", false}, {"ATS421=0\r", true},  {"ATS422=3\r", false},
    {"ATS430=5\r", false}, {"ATS431=5\r", false}, {"ATS440=0\r", false}, {"ATS441=0\r", false},
    {"ATS442=0\r", true},  {"ATS452=0\r", false}, {"ATS453=0\r", false}, {"ATS454=0\r", true},
    {"ATO\r", false},
};
constexpr int kTelitSetupCount = static_cast<int>(std::size(kTelitSetup));
// Index 16 is sent at step 132 and answered at step 133. Only an OK to this entry turns reception
// on, and the key installation returns here to resume receiving.
constexpr int kTelitAto = kTelitSetupCount - 1;

// Mode byte of the RadioCrafts set-up block, by mode number.
struct RadioCraftsMode {
    std::int32_t mode;
    std::uint8_t byte;
};
constexpr RadioCraftsMode kRadioCraftsModes[] = {
    {Mode_S, 0x03}, {Mode_T, 0x01}, {Mode_C, 0x0A}, {Mode_N1, 0x11}, {Mode_N2, 0x10},
};

// Looks up the byte placed second in the set-up block of step 306; a mode missing from the table
// falls back to 0x01, the byte listed for Mode_T.
std::uint8_t radioCraftsMode(std::int32_t mode) {
    for (const auto& m : kRadioCraftsModes)
        if (m.mode == mode) return m.byte;
    return 0x01;
}

// Register and value are written in decimal, for example atRegister(461, 52) gives "ATS461=52\r".
std::string atRegister(int reg, int value) { return "ATS" + std::to_string(reg) + "=" + std::to_string(value) + "\r"; }

} // namespace

// Has three outcomes. A fitting answer moves to `next` and returns true. With no answer and no
// time-out yet it returns false and leaves the step unchanged, so the same step waits again on the
// next pass. A wrong answer or the time-out returns false as well, after switching to closing with
// result 2. Callers that chain with && therefore act only on a fitting answer.
template <class Pred> bool TMBusScanDecode::expect(Pred ok, int next) {
    if (answerArrived()) {
        if (ok(answer())) {
            Step_Scan = next;
            return true;
        }
    } else if (!timedOut()) {
        return false; // still waiting
    }
    FResult = Result_Converter_Unanswered;
    Step_Scan = Wireless_Closing;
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

// Replaces the whole request buffer, so nothing of an earlier request is sent along.
void TMBusScanDecode::sendBytes(std::initializer_list<std::uint8_t> bytes, std::uint16_t port) {
    Req_Array.assign(bytes);
    Send_Command(port);
}

void TMBusScanDecode::stepWireless() {
    // A stop or abort request replaces the step before it is read, so any step, receiving
    // included, continues in Wireless_Closing.
    if (FStopScan || FAbortScan) Step_Scan = Wireless_Closing;
    const std::uint16_t port = Port_Wireless;
    const int step = Step_Scan;
    // Every wait lasts this long; the steps of a shorter wait set theirs
    // both when they send and when they wait.
    setTimeOut(textTimeOut());

    // The meter whose key is being installed.
    auto keyMeter = [this] {
        std::lock_guard lock(results_.mutex);
        // The index is -1 while no key is pending; cast to size_t it fails the bound check, so a
        // default meter is used instead of reading out of range.
        const auto i = static_cast<std::size_t>(Wireless_Key_Index);
        return i < results_.Wireless.size() ? results_.Wireless[i] : TSlave_wMBus{};
    };
    auto positionByte = [this] {
        std::lock_guard lock(results_.mutex);
        const auto i = static_cast<std::size_t>(Wireless_Key_Index);
        // The meter's key table position in the RadioCrafts module, or 0 when the index names no
        // meter; it is read under the list's mutex each time it is sent.
        return static_cast<std::uint8_t>(i < results_.Wireless.size() ? results_.Wireless[i].RadioCrafts_Ind_Tab_Decript : 0);
    };

    if (step >= 100 && step <= 133) {
        // Telit set-up: even steps send, odd steps wait for "OK\r".
        const int k = (step - 100) / 2;
        // In N modes the steps of entries 6, 12 and 15 are skipped two at a time, with nothing
        // sent and no reply awaited.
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
            Step_Scan = Telit_Receiving;
        }
        return;
    }
    // Steps 202..217 write the meter's identity into registers 461..468, one per pair of steps.
    // The manufacturer comes first, low byte first, then the address from its lowest byte. For
    // example, manufacturer 0x1234 gives ATS461=52 and ATS462=18.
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
    // RadioCrafts erase loop. 310 sends 'B', 313 counts the position up, 314 sends it, 315 takes
    // any answer or the time-out, 316 sends eight zero bytes, and 317 returns to 310 on a prompt.
    // Because the counter starts at 0 and is raised before it is sent, positions 1..63 are sent;
    // once it reaches 63, step 310 goes on to 318.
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
            // The answer's content is not checked here, so a silent module does not end the run.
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
    case Enable_Configuration:
        // Over the serial transport the step stays at 0, and the run idles here on every pass.
        if (Select_Hardware != shEthernet) return; // nothing is sent over the serial port
        // Reception stays off during set-up. The result starts as done and becomes 2 only when a
        // wait fails.
        Wireless_Receive_Message = false;
        FResult = Result_Done;
        Send_Command(Cmd_Enable_Configuration, port);
        Step_Scan = Configuration_Reply;
        break;
    case Configuration_Reply: expectText(Reply_Configuration_Enabled, 2); break;
    case Type_Radio_Module:
        FResult = Result_Done;
        Send_Command(Cmd_Type_Radio_Module, port);
        Step_Scan = Radio_Module_Reply;
        break;
    // The reply is compared with each known module's type reply. A match records the module and
    // jumps to its set-up step (100 for Telit, 300 for RadioCrafts). Any other reply, or the
    // time-out, closes the run with result 2; otherwise the step keeps waiting.
    case Radio_Module_Reply: {
        const Bytes reply = answerArrived() ? answer() : Bytes{};
        const auto modules = Radio_Modules();
        const auto fitted = std::find_if(modules.begin(), modules.end(),
                                         [&](const TRadioModuleFacts& f) { return Is_Text(reply, f.typeReply); });
        if (answerArrived() && fitted != modules.end()) {
            RadioModule = fitted->module;
            Step_Scan = fitted->setupStep;
        } else if (answerArrived() || timedOut()) {
            FResult = Result_Converter_Unanswered;
            Step_Scan = Wireless_Closing;
        }
        break;
    }
    case Telit_Receiving: break; // receiving: the receive thread handles the telegrams

    // Telit key installation.
    case Telit_Key:
        Wireless_Receive_Message = false;
        Index_Key_Send = 0;
        Send_Command("+++", port);
        Step_Scan = 201;
        break;
    case 201: expectText(Reply_OK, 202); break;
    case 218:
        // Key byte i goes to register 470 + i in decimal, so the 16 bytes fill registers 470..485.
        Send_Command(atRegister(470 + Index_Key_Send, Wireless_Key[static_cast<std::size_t>(Index_Key_Send)]), port);
        Step_Scan = 219;
        break;
    case 219:
        // Each OK sends the run back to 218 for the next byte; after the 16th OK the count reaches
        // 16 and 220 takes over. On a failed wait the && skips the count and closing stands.
        if (expectText(Reply_OK, 218) && ++Index_Key_Send >= 16) Step_Scan = 220;
        break;
    case 220:
        Send_Command("ATS460=5\r", port);
        Step_Scan = 221;
        break;
    case 221: expectText(Reply_OK, 132); break; // back to receiving through "ATO\r"

    // RadioCrafts set-up.
    case Rc_Setup:
        // RadioCrafts set-up. 0x00 and '0' are each answered, '0' with 257 bytes ending in the
        // prompt; 'M' is followed by the 16-byte parameter block, whose answer is not checked, and
        // 0xFF by the prompt, after which the erase loop starts at 310.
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
        // The counter is reset only after the prompt, so the erase loop begins at position 1.
        if (expectPrompt(310)) Index_RadioCrafts_Erase_Position = 0;
        break;
    case 318:
        sendBytes({'X'}, port);
        awaitAnswer_ = false; // the module leaves its configuration at once
        Step_Scan = 319;
        break;
    case 319:
        Wireless_Receive_Message = true;
        Step_Scan = Rc_Receiving;
        break;
    case Rc_Receiving: break;

    // RadioCrafts key installation.
    case Rc_Key:
        // RadioCrafts key installation. After 0x00 and 'B', the position is sent and the identity
        // follows, address low byte first and then manufacturer, version and type; 'K' with the
        // position again precedes the 16 key bytes, and 'A' with the position precedes 0x00 0x40.
        // Step 419 ends in 318, whose 'X' restores reception.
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
    case Wireless_Closing:
    case Wireless_Closing + 1:
    case Wireless_Closing + 2:
    case Wireless_Closing + 3:
        stepClosing(Wireless_Closing, Cmd_Disable_Configuration, Reply_Configuration_Disabled, true);
        break;
    default: break;
    }
}

} // namespace tessarel::scan
