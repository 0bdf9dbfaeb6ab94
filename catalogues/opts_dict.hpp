// The general settings catalogue: the 20 field descriptors of the controller's general settings, in
// the order the settings record keeps them (row k is element k + 1 of its `arrayValue`), and the
// option texts and codes with which the settings panel's interlocks test and set the selectors.
//
// Rows 0 to 9 and 15 to 19, in list order, are the controller's settings registers; rows 10 to 14
// travel only in the configuration file. Each row is one shared record, reachable both through the
// list and through its own variable.
#pragma once

#include "toolkit/gui_element_dict.hpp"

#include <vector>

extern std::vector<guiElementDictPtr> optsdict_Dictionaries;
// Counts the rows while the catalogue is built; reads 20 afterwards.
extern int optsdict_DictionariesIndex;

extern guiElementDictPtr optsdict_SelectLangDict;              // 0
extern guiElementDictPtr optsdict_TimerModeDict;               // 1
extern guiElementDictPtr optsdict_GuestPwSetDict;              // 2  passcode, 0..65535
extern guiElementDictPtr optsdict_GuestPwEnDict;               // 3
extern guiElementDictPtr optsdict_CmdSelectDict;               // 4
extern guiElementDictPtr optsdict_RemotePrgDict;               // 5
extern guiElementDictPtr optsdict_RemoteSeqDict;               // 6
extern guiElementDictPtr optsdict_RstModeDict;                 // 7
extern guiElementDictPtr optsdict_BarCodeModeDict;             // 8
extern guiElementDictPtr optsdict_ZOCKBrenloDict;              // 9
extern guiElementDictPtr optsdict_LockWithoutConnectionDict;   // 10
extern guiElementDictPtr optsdict_FastPivo05Dict;              // 11
extern guiElementDictPtr optsdict_BuzzerSoundDict;             // 12
extern guiElementDictPtr optsdict_PrintStringFormatDict;       // 13
extern guiElementDictPtr optsdict_StationNameDict;             // 14
extern guiElementDictPtr optsdict_NrSeqDict;                   // 15
extern guiElementDictPtr optsdict_NrPrgDict;                   // 16
extern guiElementDictPtr optsdict_UnnitSelDict;                // 17  positions are UTILITY_UNIT_* codes
extern guiElementDictPtr optsdict_ScrewModeDict;               // 18
extern guiElementDictPtr optsdict_ReverseModeDict;             // 19

// Option texts and codes; a code is the option's position in its row's `opts`, the value the
// settings record holds for it.
inline constexpr const char OPTSDICT_REMOTEPRG_OFF[] = "Manual";
inline constexpr const char OPTSDICT_REMOTEPRG_CN5[] = "CN5 TCP Protocol";
inline constexpr const char OPTSDICT_REMOTEPRG_ZOCK[] = "ZOCK88/RLX880";
inline constexpr const char OPTSDICT_REMOTEPRG_BC[] = "Barcode";
inline constexpr int OPTSDICT_REMOTEPRG_OFF_INTVAL = 0;
inline constexpr int OPTSDICT_REMOTEPRG_CN5_INTVAL = 1;
inline constexpr int OPTSDICT_REMOTEPRG_ZOCK_INTVAL = 2;
inline constexpr int OPTSDICT_REMOTEPRG_BC_INTVAL = 3;

inline constexpr const char OPTSDICT_REMOTESEQ_OFF[] = "Manual";
inline constexpr const char OPTSDICT_REMOTESEQ_CN5[] = "CN5 TCP Protocol";
inline constexpr const char OPTSDICT_REMOTESEQ_ZOCK[] = "ZOCK88/RLX880";
inline constexpr const char OPTSDICT_REMOTESEQ_BC[] = "Barcode";
inline constexpr int OPTSDICT_REMOTESEQ_OFF_INTVAL = 0;
inline constexpr int OPTSDICT_REMOTESEQ_CN5_INTVAL = 1;
inline constexpr int OPTSDICT_REMOTESEQ_ZOCK_INTVAL = 2;
inline constexpr int OPTSDICT_REMOTESEQ_BC_INTVAL = 3;

inline constexpr const char OPTSDICT_BARCODEMODE_OFF[] = "Off";
inline constexpr const char OPTSDICT_BARCODEMODE_ONSN[] = "On SN";
inline constexpr const char OPTSDICT_BARCODEMODE_ONPR[] = "On PR";
inline constexpr const char OPTSDICT_BARCODEMODE_ONSEQ[] = "On SEQ";
inline constexpr const char OPTSDICT_BARCODEMODE_ON_SNPR[] = "On SN PR";
inline constexpr const char OPTSDICT_BARCODEMODE_ON_SNSEQ[] = "On SN SEQ";
inline constexpr int OPTSDICT_BARCODEMODE_OFF_INTVAL = 0;
inline constexpr int OPTSDICT_BARCODEMODE_ONSN_INTVAL = 1;
inline constexpr int OPTSDICT_BARCODEMODE_ONPR_INTVAL = 2;
inline constexpr int OPTSDICT_BARCODEMODE_ONSEQ_INTVAL = 3;
inline constexpr int OPTSDICT_BARCODEMODE_ON_SNPR_INTVAL = 4;
inline constexpr int OPTSDICT_BARCODEMODE_ON_SNSEQ_INTVAL = 5;

inline constexpr const char OPTSDICT_ZOCKBRENLO_OFF[] = "Off";
inline constexpr const char OPTSDICT_ZOCKBRENLO_ONPR[] = "On PR";
inline constexpr const char OPTSDICT_ZOCKBRENLO_ONSEQ[] = "On SEQ";
inline constexpr int OPTSDICT_ZOCKBRENLO_OFF_INTVAL = 0;
inline constexpr int OPTSDICT_ZOCKBRENLO_ONPR_INTVAL = 1;
inline constexpr int OPTSDICT_ZOCKBRENLO_ONSEQ_INTVAL = 2;

// The results format has codes only ("TXT" 0, "CSV" 1).
inline constexpr int OPTSDICT_PRINTSTRINGFORMAT_TXT_INTVAL = 0;
inline constexpr int OPTSDICT_PRINTSTRINGFORMAT_CSV_INTVAL = 1;

inline constexpr const char OPTSDICT_SCREWMODE_PRG[] = "Program";
inline constexpr const char OPTSDICT_SCREWMODE_SEQ[] = "Sequence";
inline constexpr int OPTSDICT_SCREWMODE_PRG_INTVAL = 0;
inline constexpr int OPTSDICT_SCREWMODE_SEQ_INTVAL = 1;

// Gives every row a new text holder set to its default, `labelWidth` 20 and its keyboard layout
// (disabled for selectors, QWERTY for the station name, the keypad for numbers). Creates Tk
// variables: GUI thread, after tk::init().
void optsdict_InitModule();

namespace optsdict_detail {
void load();  // builds the records once; later calls do nothing
struct Loader {
    Loader() { load(); }
};
} // namespace optsdict_detail

// The settings record takes its defaults while its module loads: the rows must exist first.
static optsdict_detail::Loader optsdict_loader_;
