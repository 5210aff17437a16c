#pragma once
// The Scan & Decode window: a wired scan or a wireless reception through the
// converter, its progress, the meters and values found, and their export
// into the project's "M_Bus.xml".
#include "form/Dispatcher.h"
#include "scan/ScanExport.h"
#include "scan/ScanResults.h"
#include "scan/UInsertKeyWireless.h"
#include "scan/UMBusScanDecode.h"
#include "shell/Window.h"

#include <map>
#include <memory>
#include <vector>

namespace tessarel::scan {

// What the window shows of a meter heard, taken on the receive thread.
struct TMeterRow {
    int index = 0;
    std::array<std::string, 13> cells; // columns 0..12
    bool cripted = false;
};
TMeterRow Meter_Row(int index, const TSlave_wMBus& m);

// What the window shows: the run's settings, a wired scan running and its
// meters, a wireless reception running and its meters.
enum TScanStyle : int {
    Style_Settings = 1,
    Style_Wired_Running = 2,
    Style_Wired_Done = 3,
    Style_Wireless_Running = 4,
    Style_Wireless_Done = 5,
};

class TFScanDecode : public shell::Window {
public:
    // `dispatcher` hands the engine's callbacks to the user-interface thread;
    // without one they wait in the window's own queue, drained by T_InScan.
    TFScanDecode(shell::Shell& shell, TScanResults& results, TFInsertKeyWireless& keyDialog,
                 form::Dispatcher* dispatcher);
    ~TFScanDecode() override;

    void Set_Lang() override;
    void FormShow();
    void FormClose();
    void Layout();
    void Apply_Style(TScanStyle style);

    void Btn_StartScanClick();
    void Btn_StopScanClick();
    void Btn_AbortScanClick();
    void Btn_NewScanClick();
    void Btn_SaveConfClick();
    void Btn_SaveConfManualClick();
    void T_InScanTimer();
    void ASG_WirelessClickCell(int row);
    void ASG_WirelessDblClickCell(int row);

    // Progress of the wired scan and meters heard, on the user-interface thread.
    void Update_Slave_List(int event, int value, int found, int kind);
    void Update_Wireless_Row(const TMeterRow& row);
    void Fill_VST();
    void Fill_VST_Wireless(int index);

    TMBusScanDecode& Engine() { return *TR_ScanDecode; }
    // Runs the callbacks waiting in the window's own queue (no dispatcher given).
    int Drain_Callbacks() { return ownQueue_.drain(); }

    std::int32_t XML_Code_Dev = 18;
    std::string FileName_MBus;
    std::int32_t Form_Type = 0;
    TScanStyle Style = Style_Settings;

    form::Control& L_ScanMethod;
    form::Control& CB_ScanMethod;
    form::Control& L_ScanBy;
    form::Control& CB_ScanBy;
    form::Control& L_HardwareType;
    form::Control& CB_HardwareType;
    form::Control& L_IP;
    form::Control& E_IP1;
    form::Control& E_IP2;
    form::Control& E_IP3;
    form::Control& E_IP4;
    form::Control& L_IP_Dot1;
    form::Control& L_IP_Dot2;
    form::Control& L_IP_Dot3;
    form::Control& L_ComPort;
    form::Control& CB_ComPort;
    form::Control& Btn_COM_List;
    form::Control& L_Port;
    form::Control& E_Port;
    form::Control& L_MBus_ParGen;
    form::Control& L_MBus_Baud;
    form::Control& CB_MBus_Baud;
    form::Control& L_MBus_Parity;
    form::Control& CB_MBus_Parity;
    form::Control& L_wMBus_Mode;
    form::Control& CB_wMBus_Mode;
    form::Control& L_wMBus_Radio_Channel;
    form::Control& CB_wMBus_Radio_Channel;
    form::Control& L_Option_Scan;
    form::Control& CB_Opt_App_Reset;
    form::Control& E_Opt_App_Reset_Byte;
    form::Control& CB_Opt_SND_NKE;
    form::Control& L_Opt_Cut_After;
    form::Control& E_Opt_Cut_After;
    form::Control& CB_Opt_Use_Fix_C_Field;
    form::Control& CB_Opt_Use_Fix_C_Field_Value;
    form::Control& CB_Opt_Check_BCD_to_Int;
    form::Control& CB_Opt_Enable_Remote_Scan;
    form::Control& L_ScanProgress;
    form::Control& L_Num_Slave;
    form::Control& L_AvailableDevice;
    form::Control& LB_AvailableDevice;
    form::Tree& VST;
    form::Grid& ASG_Wireless;
    form::Tree& VST_Wireless;
    form::Control& Btn_StartScan;
    form::Control& Btn_StopScan;
    form::Control& Btn_AbortScan;
    form::Control& Btn_NewScan;
    form::Control& Btn_SaveConf;
    form::Control& Btn_SaveConfManual;
    form::Timer& T_InScan;

private:
    bool wireless() const { return CB_ScanMethod.itemIndex == 1; }
    void startWired();
    void startWireless();
    void save(bool perNode);
    void addProgressLine(const std::string& line);
    void clearWirelessGrid();
    TWiredChecks wiredChecks() const;
    void syncWirelessEnables();
    // Sets the records of meter `index` as the user ticked them (results_ locked).
    void applyRecordTicks(int index, TSlave_wMBus& m) const;
    // Posts work to the user-interface thread; it runs only while the window lives.
    void post(std::function<void()> work);

    form::Control& P_Param;
    form::Control& P_Progress;
    form::Control& P_Wireless;

    TScanResults& results_;
    TFInsertKeyWireless& keyDialog_;
    form::Dispatcher* dispatcher_;
    form::QueueDispatcher ownQueue_;
    form::LifetimeToken lifetime_;
    int wirelessTreeMeter_ = -1; // the meter VST_Wireless shows
    bool decryptionFailureShown_ = false; // the reason telegrams cannot be decrypted was shown
    std::map<int, std::vector<bool>> recordTicks_; // the user's record ticks, by meter
    std::unique_ptr<TMBusScanDecode> TR_ScanDecode;
};

} // namespace tessarel::scan
