// The program parameter catalogue: the 55 field descriptors of one tightening program, in the order
// in which a program's values are stored, exchanged with the controller and written to the
// configuration file, plus the descriptors of the program page's head.
//
// Every row is one shared record, reachable both as an entry of `progsdict_Dictionaries` and through
// its own variable: a change made through either is seen through the other.
//
// The records are built before any code of a file that includes this header runs its own static
// initialisation (see progsdict_detail::Loader), so other modules may read them while they load.
#pragma once

#include "toolkit/gui_element_dict.hpp"

#include <vector>

// The ordered rows: position i is the row's `index` (set when the records are built).
extern std::vector<guiElementDictPtr> progsdict_Dictionaries;

// Rows, in catalogue order (the comment is the position).
extern guiElementDictPtr progsdict_TorqueTargDict;                    // 0
extern guiElementDictPtr progsdict_TorqueMaxDict;                     // 1
extern guiElementDictPtr progsdict_TorqueMinDict;                     // 2
extern guiElementDictPtr progsdict_AngleTargDict;                     // 3
extern guiElementDictPtr progsdict_AngleMaxDict;                      // 4
extern guiElementDictPtr progsdict_AngleMinDict;                      // 5
extern guiElementDictPtr progsdict_StartAtValDict;                    // 6
extern guiElementDictPtr progsdict_SpeedTargDict;                     // 7
extern guiElementDictPtr progsdict_DownshiftSpeedDict;                // 8
extern guiElementDictPtr progsdict_DownshiftTorqueDict;               // 9
extern guiElementDictPtr progsdict_DownshiftAngleDict;                // 10
extern guiElementDictPtr progsdict_DownshiftModeDict;                 // 11
extern guiElementDictPtr progsdict_TAControlDict;                     // 12
extern guiElementDictPtr progsdict_AngleStartModeDict;                // 13
extern guiElementDictPtr progsdict_RampOnOffDict;                     // 14
extern guiElementDictPtr progsdict_RunTimeOnOffDict;                  // 15
extern guiElementDictPtr progsdict_MinTimeOnOffDict;                  // 16
extern guiElementDictPtr progsdict_MaxTimeOnOffDict;                  // 17
extern guiElementDictPtr progsdict_ZOCKOnOffDict;                     // 18
extern guiElementDictPtr progsdict_SerialPrintOnOffDict;              // 19
extern guiElementDictPtr progsdict_PressOkDict;                       // 20
extern guiElementDictPtr progsdict_PressEscDict;                      // 21
extern guiElementDictPtr progsdict_ErrorLevDict;                      // 22
extern guiElementDictPtr progsdict_DefixAllowDict;                    // 23
extern guiElementDictPtr progsdict_RotationDict;                      // 24
extern guiElementDictPtr progsdict_RampDict;                          // 25
extern guiElementDictPtr progsdict_RunTimeDict;                       // 26
extern guiElementDictPtr progsdict_MinTimeDict;                       // 27
extern guiElementDictPtr progsdict_MaxTimeDict;                       // 28
extern guiElementDictPtr progsdict_PrevalingModeDict;                 // 29
extern guiElementDictPtr progsdict_PreValTimeDict;                    // 30
extern guiElementDictPtr progsdict_PreValAngleDict;                   // 31
extern guiElementDictPtr progsdict_RevSpeedDict;                      // 32
extern guiElementDictPtr progsdict_RevTorqueDict;                     // 33
extern guiElementDictPtr progsdict_PreTightModeDict;                  // 34
extern guiElementDictPtr progsdict_PreTightTimeDict;                  // 35
extern guiElementDictPtr progsdict_PreTightAngleDict;                 // 36
extern guiElementDictPtr progsdict_PreTightDelayDict;                 // 37
extern guiElementDictPtr progsdict_AutoRevModeDict;                   // 38
extern guiElementDictPtr progsdict_AutoRevTimeDict;                   // 39
extern guiElementDictPtr progsdict_AutoRevAngleDict;                  // 40
extern guiElementDictPtr progsdict_AutoRevDelayDict;                  // 41
extern guiElementDictPtr progsdict_SerialPrintValDict;                // 42
extern guiElementDictPtr progsdict_PrgBarCodeDict;                    // 43
extern guiElementDictPtr progsdict_PrgSocketDict;                     // 44
extern guiElementDictPtr progsdict_NrScrewsDict;                      // 45
extern guiElementDictPtr progsdict_DescProgDict;                      // 46
extern guiElementDictPtr progsdict_CompensationDict;                  // 47
extern guiElementDictPtr progsdict_RunningTorqueModeDict;             // 48
extern guiElementDictPtr progsdict_RunningTorqueWindowMinTimeDict;    // 49
extern guiElementDictPtr progsdict_RunningTorqueWindowMaxTimeDict;    // 50
extern guiElementDictPtr progsdict_RunningTorqueWindowAngleMinDict;   // 51
extern guiElementDictPtr progsdict_RunningTorqueWindowAngleMaxDict;   // 52
extern guiElementDictPtr progsdict_RunningTorqueMinDict;              // 53
extern guiElementDictPtr progsdict_RunningTorqueMaxDict;              // 54

// The program page's head, outside the list (no `index`).
extern guiElementDictPtr progsdict_chooseProgLbl;           // caption of the program selector
extern guiElementDictPtr progsdict_selectProgDict;          // program selector; the page supplies its holder
extern guiElementDictPtr progsdict_ScrewdriverLbl;
extern guiElementDictPtr progsdict_ScrewdriverModelDict;    // opts "None Connected", "VRD QX70"
extern guiElementDictPtr progsdict_ScrewdriverSerialLbl;
extern guiElementDictPtr progsdict_ScrewdriverSerialDict;
extern guiElementDictPtr progsdict_ControllerVersionLbl;
extern guiElementDictPtr progsdict_ControllerVersionDict;

// Running-torque modes: the option positions of progsdict_RunningTorqueModeDict.
inline constexpr int PROGSDICT_RTMODE_OFF_INTVAL = 0;
inline constexpr int PROGSDICT_RTMODE_TIME_AVG_INTVAL = 1;
inline constexpr int PROGSDICT_RTMODE_TIME_PEAK_INTVAL = 2;
inline constexpr int PROGSDICT_RTMODE_ANGLE_AVG_INTVAL = 3;
inline constexpr int PROGSDICT_RTMODE_ANGLE_PEAK_INTVAL = 4;

// Gives the model, serial-number and firmware fields new empty text holders, then every row a new
// text holder set to its default, its keyboard layout, `widthWdg` and `labelWidth`. Creates Tk
// variables: GUI thread, after tk::init(). Defined in the `catalogues` library (with Tk); the rows
// themselves live in `catalogues_data`, which needs no Tk.
void progsdict_InitModule();

// True when `ind` is the `index` of one of the eight torque rows. Needs no Tk.
bool progsdict_IsValATorque(int ind);

namespace progsdict_detail {
void load();  // builds the records once; later calls do nothing
struct Loader {
    Loader() { load(); }
};
} // namespace progsdict_detail

// One per including file, as std::cout's initialiser: the records exist before that file's own
// static objects are built, whatever the link order.
static progsdict_detail::Loader progsdict_loader_;
