#pragma once
// Routines shared by the windows: row operations of the editing tables,
// table conveniences, IPv4 check, serial ports, PPP authentication code.
#include "form/Grid.h"
#include "shell/Shell.h"

#include <array>
#include <string>
#include <vector>

namespace tessarel::shell {

// Editing tables: row 0 is the header, column 0 the row number; the row
// operations address every data column, hidden ones included, and keep
// the number of rows.
void Del_Row_Grid(int row, form::Grid& grid);
void Ins_Row_Grid(int row, form::Grid& grid);
void Copy_Row_Grid(form::Grid& grid, int row, RowClipboard& clipboard);
// `copied`: a row of this table was copied. Messages and the overwrite
// question go through the shell's dialog service.
void Paste_Row_Grid(Shell& shell, form::Grid& grid, int row, bool copied);

// Enter (13) moves to the next cell when `enabled`; the key is then consumed.
void Jump_Next_Cell(form::Grid& grid, char32_t& key, bool enabled);
// Fits a column to its widest text when `enabled` and the header row was double-clicked.
void Auto_Size_Col_DblClick(form::Grid& grid, int row, int col, bool enabled);

// Splits a dotted IPv4 address into its four parts (trimmed texts) and
// tells whether each is an integer from 0 to 255.
bool Check_IP_Address(const std::string& text, std::array<std::string, 4>& parts);

// Serial ports present, as device names.
std::vector<std::string> List_COM_Ports();

// "NONE" 0, "PAP" 1, "CHAP" 2, "PAP OR CHAP" 3, anything else 0; any letter case.
std::string PPP_Auth_Code(const std::string& name);

} // namespace tessarel::shell
