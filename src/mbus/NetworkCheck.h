#pragma once
// The rules a node and a variable must pass before the network editor adds
// or changes them. Each check returns the language entry of the first
// broken rule, or 0 when all pass.
#include "mbus/Network.h"

#include <array>
#include <functional>
#include <string>

namespace tessarel::shell { class LanguageTable; }

namespace tessarel::mbus {

// A node as the editor's fields hold it.
struct NodeInput {
    bool wireless = false;
    int idType = 0; // 0 primary, 1 secondary
    std::string idPrimary, idSecondary;
    bool resetApp = false;
    std::string resetCode;
    std::string manId, address, version, devType;
    bool keyEnable = false;
    std::array<std::string, 16> key{};
};

// A variable as the editor's fields hold it.
struct VarInput {
    std::string storage, tariff, length, position;
    int type = 0, dimension = 0, vife = 0, postOperation = 0;
};

NodeInput inputOf(const TNodo& node);
VarInput inputOf(const TVariabile& var);

// The rules of a node in their order. `addressInUse`, when given, tests a
// wired node's address against the other nodes (after its range rule).
int checkNodeFields(const NodeInput& node, const std::function<int(std::int64_t address)>& addressInUse = {});

// The address `address` of a wired node against the other wired nodes'
// active addresses: 885 when another node has it; 884 when the selected
// node has it while one of its variables is selected (a new node is then
// being added). `selected` is the selected node's index, -1 for none.
int Check_Node_ID(const Network& nodes, int selected, bool variableSelected, std::int64_t address);

// The address of a pasted node against every node with the same address kind: 883.
int Check_Node_ID2(const Network& nodes, int idType, std::int64_t address);

// A post-operation on type 19 needs a VIFE among 38, 39 and 51 to 69.
bool Check_VIFE_PostOpe(int vife);

int checkVarFields(const VarInput& var);

// More compiled wireless nodes than the meter table holds.
inline constexpr int kMsgTooManyWireless = 917;

// The editor's node and variable rules over a whole network, one line per
// problem: "node N[, variable M]: <message>"; a wireless node beyond the
// 32 the compiler takes is a problem too.
std::vector<std::string> checkNetwork(const Network& nodes, int workingMode, const shell::LanguageTable& texts);

} // namespace tessarel::mbus
