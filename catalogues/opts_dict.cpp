/*
 * Builds the settings catalogue once, when the program loads. A table of rows, one per controller
 * setting, is turned into guiElementDict records in table order. Each record is stored in its
 * named global and appended to optsdict_Dictionaries, with an index equal to its position in the
 * table. A row fixes the label, widget kind, content type, default, option list, limits, byte span
 * and label colour. optsdict_InitModule adds Tk holders and keyboards to these records later.
 */
#include "catalogues/opts_dict.hpp"

#include "foundation/common_gui.hpp"
#include "toolkit/keyboard_codes.hpp"

#include <optional>
#include <string>

std::vector<guiElementDictPtr> optsdict_Dictionaries;
// Counts records as they are built; after load() it equals the number of rows, 20.
int optsdict_DictionariesIndex = 0;

guiElementDictPtr optsdict_SelectLangDict;
guiElementDictPtr optsdict_TimerModeDict;
guiElementDictPtr optsdict_GuestPwSetDict;
guiElementDictPtr optsdict_GuestPwEnDict;
guiElementDictPtr optsdict_CmdSelectDict;
guiElementDictPtr optsdict_RemotePrgDict;
guiElementDictPtr optsdict_RemoteSeqDict;
guiElementDictPtr optsdict_RstModeDict;
guiElementDictPtr optsdict_BarCodeModeDict;
guiElementDictPtr optsdict_ZOCKBrenloDict;
guiElementDictPtr optsdict_LockWithoutConnectionDict;
guiElementDictPtr optsdict_FastPivo05Dict;
guiElementDictPtr optsdict_BuzzerSoundDict;
guiElementDictPtr optsdict_PrintStringFormatDict;
guiElementDictPtr optsdict_StationNameDict;
guiElementDictPtr optsdict_NrSeqDict;
guiElementDictPtr optsdict_NrPrgDict;
guiElementDictPtr optsdict_UnnitSelDict;
guiElementDictPtr optsdict_ScrewModeDict;
guiElementDictPtr optsdict_ReverseModeDict;

namespace {

using OptD = std::optional<double>;
using OptI = std::optional<int>;
// Short alias so the table rows can leave limits and flags unset without long spellings.
constexpr std::nullopt_t none = std::nullopt;

constexpr const char SEL[] = "SelectH";
constexpr const char ENTRY[] = "Entry";

// Table fields are given by position; widthWdg comes last and has a default, so only the station
// name row sets it.
struct Row {
    guiElementDictPtr* var;
    const char* wdgName;  // nullptr: no name
    const char* label;
    const char* type;
    const char* content;
    // Holds text such as "English" or a number such as PASSCODE_DEFAULT or 1, copied unchanged
    // into defaultVal.
    axion::Value def;
    std::vector<std::string> opts;  // empty: no option list
    OptD minVal, maxVal;
    // Copied into eepByteSpan; the language and passcode rows use 2, every other row 1.
    int eep;
    const char* bgLabel;
    // Copied into NoDefaultCB; six rows set it to 1 and the rest leave it empty.
    OptI noDefaultCB;
    OptI widthWdg = none;
};

// The passcode has no default of its own: the settings record loads the controller's value into
// the holder before anyone sees it. 0 is the value a controller leaves the factory with.
constexpr int PASSCODE_DEFAULT = 0;

bool g_loaded = false;

} // namespace

// The g_loaded guard makes a second call return at once, so the globals and the list are built
// only once.
void optsdict_detail::load() {
    if (g_loaded) return;
    g_loaded = true;

    // Grey labels mark the rows the settings panel keeps disabled and hidden. The passcode is one
    // 16-bit register: its limits keep a larger number from wrapping into another passcode.
    const Row rows[] = {
        {&optsdict_SelectLangDict, "selectLang", "Language", SEL, "Values", "English",
         {"English", "Italian", "German", "Spanish", "French", "Portouguese"}, none, none, 2, brenloBlue, none},
        {&optsdict_TimerModeDict, "timerMode", "Time Mode", SEL, "Values", "24 H",
         {"24 H", "24 H"}, none, none, 1, brenloGrey, none},
        {&optsdict_GuestPwSetDict, "guestPwSet", "Passcode", ENTRY, "Int", PASSCODE_DEFAULT,
         {}, 0, 65535, 2, brenloBlue, none},
        {&optsdict_GuestPwEnDict, "guestPwEn", "Passcode Enable", SEL, "Values", "Off",
         {"Off", "On"}, none, none, 1, brenloBlue, 1},
        {&optsdict_CmdSelectDict, "cmdSelect", "Cmd Ok-Esc-Reset", SEL, "Values", "Ext+Int",
         {"Ext", "Int", "Ext+Int"}, none, none, 1, brenloBlue, none},
        {&optsdict_RemotePrgDict, "remotePrg", "Program Selection", SEL, "Values", "Manual",
         {"Manual", "CN5 TCP Protocol", "ZOCK88/RLX880", "Barcode"}, none, none, 1, brenloBlue, 1},
        {&optsdict_RemoteSeqDict, "remoteSeq", "Sequence Selection", SEL, "Values", "Manual",
         {"Manual", "CN5 TCP Protocol", "ZOCK88/RLX880", "Barcode"}, none, none, 1, brenloBlue, 1},
        {&optsdict_RstModeDict, "rstMode", "Reset Type", SEL, "Values", "Off",
         {"Off", "Prg", "Screw", "Seq"}, none, none, 1, brenloBlue, none},
        {&optsdict_BarCodeModeDict, "barCodeMode", "Barcode Mode", SEL, "Values", "Off",
         {"Off", "On SN", "On PR", "On SEQ", "On SN PR", "On SN SEQ"}, none, none, 1, brenloBlue, 1},
        {&optsdict_ZOCKBrenloDict, "zockBrenlo", "ZOCK88/RLX880", SEL, "Values", "Off",
         {"Off", "On PR", "On SEQ"}, none, none, 1, brenloBlue, 1},
        {&optsdict_LockWithoutConnectionDict, "lockWithoutConnection", "Connection Error Msg", SEL, "Values", "Off",
         {"Off", "On"}, none, none, 1, brenloGrey, none},
        {&optsdict_FastPivo05Dict, "fastPivo05", "Fast Pivo 06", SEL, "Values", "Off",
         {"Off", "On"}, none, none, 1, brenloGrey, none},
        {&optsdict_BuzzerSoundDict, "buzzerSound", "Buzzer Sounds", SEL, "Values", "On",
         {"Off", "On"}, none, none, 1, brenloGrey, none},
        {&optsdict_PrintStringFormatDict, "printStringFormat", "Results Format", SEL, "Values", "CSV",
         {"TXT", "CSV"}, none, none, 1, brenloGrey, none},
        // One byte per character in the configuration file; `maxVal` is the number of characters.
        {&optsdict_StationNameDict, "stationName", "Station Name", ENTRY, "Text", "TORQUE WORKSTATION",
         {}, 0, 25, 1, brenloGrey, none, 20},
        {&optsdict_NrSeqDict, "nrSeq", "Nr Sequence", SEL, "Values", "A",
         {"A", "B", "C", "D", "E", "F", "G", "H"}, none, none, 1, brenloBlue, none},
        {&optsdict_NrPrgDict, "nrPrg", "Nr Program", SEL, "Int", 1,
         {}, 1, 64, 1, brenloBlue, none},
        {&optsdict_UnnitSelDict, "unitSel", "Unit", SEL, "Values", "cNm",
         {"cNm", "kgf.cm", "lbf.in", "in.oz"}, none, none, 1, brenloBlue, none},
        {&optsdict_ScrewModeDict, "screwMode", "Screw Mode", SEL, "Values", "Program",
         {"Program", "Sequence"}, none, none, 1, brenloBlue, 1},
        {&optsdict_ReverseModeDict, nullptr, "Reverse Mode", SEL, "Values", "Button",
         {"Button", "Switch"}, none, none, 1, brenloBlue, none},
    };

    // Both are reset before building, so indexes start at 0 and the list holds only this table.
    optsdict_Dictionaries.clear();
    optsdict_DictionariesIndex = 0;
    for (const Row& r : rows) {
        auto d = std::make_shared<guiElementDict>();
        d->withLabel = true;
        d->labelTxt = r.label;
        d->fgLabel = brenloWhite;
        d->bgLabel = r.bgLabel;
        d->borderWidthWdg = 2;
        d->padYWdg = 2;
        d->padYLabel = 2;
        // The reverse mode row has no name, so that record keeps guiElementDict's own wdgName.
        if (r.wdgName) d->wdgName = r.wdgName;
        d->wdgType = r.type;
        d->wdgContent = r.content;
        d->defaultVal = r.def;
        // A shared vector is made only for rows with choices; entry rows such as the passcode
        // leave opts untouched.
        if (!r.opts.empty()) d->opts = std::make_shared<std::vector<std::string>>(r.opts);
        // Empty for list rows; for example the passcode has 0 to 65535, the station name 0 to 25
        // characters, and the program number 1 to 64.
        d->minVal = r.minVal;
        d->maxVal = r.maxVal;
        d->eepByteSpan = r.eep;
        d->NoDefaultCB = r.noDefaultCB;
        d->widthWdg = r.widthWdg;
        // Every setting but the station name is one 16-bit register.
        if (r.var != &optsdict_StationNameDict) d->span = 1;
        // Position in the table: language gets 0 and reverse mode 19.
        d->index = optsdict_DictionariesIndex;
        *r.var = d;
        optsdict_Dictionaries.push_back(d);
        ++optsdict_DictionariesIndex;
    }
}
