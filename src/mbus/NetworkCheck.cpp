/*
 * Validates M-Bus nodes and variables in the text form an editor holds them, and turns the first
 * broken rule into a language-table entry, or 0 when every rule passes. The inputOf overloads turn
 * stored TNodo and TVariabile records back into that text form. The same range checks therefore
 * serve both the live editor and checkNetwork's pass over a loaded network. Address clashes among
 * wired nodes come from Check_Node_ID, which is handed to checkNodeFields as a callback so each
 * caller decides which node counts as the one being edited.
 */
#include "mbus/NetworkCheck.h"

#include "shell/IntegerText.h"
#include "shell/LanguageTable.h"
#include "shell/Text.h"

namespace tessarel::mbus {
namespace {

// These values go unchanged to the language table, through texts[] in checkNetwork or the shell's
// error display in the editor.
enum Msg {
    MsgStorage = 872, MsgTariff = 873, MsgLength = 874, MsgPosition = 875, MsgPostType = 879, MsgPostVife = 880,
    MsgPrimary = 881, MsgSecondary = 882, MsgUsedPasted = 883, MsgUsedSelf = 884, MsgUsed = 885,
    MsgManId = 896, MsgAddress = 897, MsgVersion = 898, MsgDevType = 899, MsgKey1 = 900, MsgResetCode = 916,
};

} // namespace

// Numbers are written back as text so a stored node goes through the same string range checks as a
// typed one. Any Node_ID_Type other than 1 counts as primary.
NodeInput inputOf(const TNodo& n) {
    NodeInput in;
    in.wireless = !n.wired();
    in.idType = n.Node_ID_Type == 1 ? 1 : 0;
    in.idPrimary = std::to_string(n.Node_ID_Primary);
    in.idSecondary = std::to_string(n.Node_ID_Secondary);
    in.resetApp = n.Reset_App != 0;
    in.resetCode = n.Reset_App_Code;
    in.manId = n.wMBus_ManID;
    in.address = n.wMBus_Add;
    in.version = n.wMBus_Ver;
    in.devType = n.wMBus_DevType;
    in.keyEnable = n.wMBus_En_Key == 1;
    in.key = n.wMBus_Key;
    return in;
}

// The initialisation is positional, so this order must match VarInput's fields: the four texts
// first, then type, dimension, VIFE and post-operation.
VarInput inputOf(const TVariabile& v) {
    return {std::to_string(v.Storage_Number), std::to_string(v.Tariff), std::to_string(v.Length),
            std::to_string(v.Position), v.Type_Of_Data, v.Dimension, v.VIFE, v.Post_Operation};
}

// The rules run in a fixed order and the first failure is returned. A wireless node never reaches
// the address-in-use test, and a wired node never has its wM-Bus fields checked.
int checkNodeFields(const NodeInput& n, const std::function<int(std::int64_t address)>& addressInUse) {
    if (n.wireless) {
        if (!shell::integerInRange(n.manId, 0, 0xFFFF)) return MsgManId;
        if (!shell::integerInRange(n.address, 0, 0xFFFFFFFF)) return MsgAddress;
        if (!shell::integerInRange(n.version, 0, 255)) return MsgVersion;
        if (!shell::integerInRange(n.devType, 0, 255)) return MsgDevType;
        // Key bytes are checked only while the key is enabled. Byte k fails with MsgKey1 + k, so
        // the third byte (k = 2) reports entry 902.
        if (n.keyEnable)
            for (std::size_t k = 0; k < n.key.size(); ++k)
                if (!shell::integerInRange(n.key[k], 0, 255)) return MsgKey1 + static_cast<int>(k);
    } else {
        // Only the address of the chosen kind is range-checked: 0 to 255 for primary, 0 to
        // 99999999 for secondary.
        const std::string& id = n.idType == 0 ? n.idPrimary : n.idSecondary;
        if (!shell::integerInRange(id, 0, n.idType == 0 ? 255 : 99999999)) return n.idType == 0 ? MsgPrimary : MsgSecondary;
        // The dereference relies on the range check above having parsed the same text. A nonzero
        // callback result is returned as it stands.
        if (addressInUse)
            if (const int used = addressInUse(*shell::parseInteger(id)); used != 0) return used;
    }
    // A blank reset code is accepted; only a non-blank one must fall in 0 to 255.
    if (n.resetApp && !shell::trim(n.resetCode).empty() && !shell::integerInRange(n.resetCode, 0, 255)) return MsgResetCode;
    return 0;
}

// The first wired node with this active address decides the result. The node at `selected` is the
// one being edited, so it clashes only while a variable is selected; otherwise the scan moves on
// past it.
int Check_Node_ID(const Network& nodes, int selected, bool variableSelected, std::int64_t address) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TNodo& n = nodes[i];
        if (!n.wired() || n.activeAddress() != address) continue;
        if (static_cast<int>(i) != selected) return MsgUsed;
        if (variableSelected) return MsgUsedSelf;
    }
    return 0;
}

// No node is excluded here, because the pasted node is not in the list yet. Only nodes with the
// same ID kind are compared.
int Check_Node_ID2(const Network& nodes, int idType, std::int64_t address) {
    for (const TNodo& n : nodes)
        if (n.wired() && (n.Node_ID_Type == 1 ? 1 : 0) == idType && n.activeAddress() == address) return MsgUsedPasted;
    return 0;
}

bool Check_VIFE_PostOpe(int vife) { return vife == 38 || vife == 39 || (vife >= 51 && vife <= 69); }

// Length is range-checked only for a variable-dimension entry. Any post-operation is refused for
// type indexes of 20 and above, and for kTypeVifInVife it needs an accepted VIFE.
int checkVarFields(const VarInput& v) {
    if (!shell::integerInRange(v.storage, 0, 0xFFFFFFFF)) return MsgStorage;
    if (!shell::integerInRange(v.tariff, 0, 0xFFFFF)) return MsgTariff;
    if (v.dimension == kDimensionVariable && !shell::integerInRange(v.length, 0, 191)) return MsgLength;
    if (!shell::integerInRange(v.position, 1, 100)) return MsgPosition;
    if (v.postOperation != 0 && v.type >= 20) return MsgPostType;
    if (v.postOperation != 0 && v.type == kTypeVifInVife && !Check_VIFE_PostOpe(v.vife)) return MsgPostVife;
    return 0;
}

// Wireless nodes are counted in list order, so the overflow line appears once, on the first node
// past kMaxWirelessNodes. Each node's address is checked with that node as the selected one and no
// variable selected, so its own address is no clash. Node and variable numbers in the lines are
// 1-based.
std::vector<std::string> checkNetwork(const Network& nodes, int workingMode, const shell::LanguageTable& texts) {
    std::vector<std::string> problems;
    int wireless = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TNodo& n = nodes[i];
        const std::string where = "node " + std::to_string(i + 1);
        if (compiledWireless(n, workingMode) && ++wireless == kMaxWirelessNodes + 1)
            problems.push_back(where + ": " + texts[kMsgTooManyWireless]);
        const int refused = checkNodeFields(inputOf(n), [&nodes, i](std::int64_t address) {
            return Check_Node_ID(nodes, static_cast<int>(i), false, address);
        });
        if (refused != 0) problems.push_back(where + ": " + texts[refused]);
        for (std::size_t k = 0; k < n.Var_List.size(); ++k)
            if (const int r = checkVarFields(inputOf(n.Var_List[k])); r != 0)
                problems.push_back(where + ", variable " + std::to_string(k + 1) + ": " + texts[r]);
    }
    return problems;
}

} // namespace tessarel::mbus
