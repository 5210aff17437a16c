#pragma once
// Kinds of scan work.
namespace tessarel::scan {

enum TScanType { saPrimaryAddress, saSecondaryAddress };
enum TSelectHard { shEthernet, shSerial };
enum TMBusType { mtWired, mtWireless };
enum TRadioModule { rmTelit, rmRadioCrafts };

} // namespace tessarel::scan
