// Checks across the stored programs that the upload, the download and the configuration file
// make around a whole configuration, and the unit suffix of the program page's torque labels.
#pragma once

#include "toolkit/gui_element_dict.hpp"
#include "toolkit/tk/holder.hpp"

#include <array>
#include <functional>
#include <string>
#include <vector>

// The numbers (position + 1) of the programs whose bar code is also carried by another program,
// ascending, each once; empty when there is none. Codes are compared without their trailing NUL
// characters (a downloaded code padded with NULs and the same code typed in are one code on the
// controller); an empty code, or one of NULs only, is no bar code. Case and blanks count.
std::vector<int> progs_SharedBarcodes(const std::vector<std::string>& codes);

// progs_SharedBarcodes over the bar codes of the first progs_ProgramsNum stored programs.
// Reads the store only (each program under its own lock).
std::vector<int> progs_PrgBarcode_Check();

// The socket-box check: no two programs are taken to conflict over a socket number, so the list
// is always empty. Reads nothing.
std::vector<int> progs_PrgSocket_Check();

// The eight torque rows whose labels carry the unit, in the order they are updated: Torque Target,
// Torque Max, Torque Min, Starting At Value, Reverse Torque, Downshift Torque, RT Torque Min,
// RT Torque Max.
std::array<guiElementDictPtr, 8> progs_TorqueLabelDicts();

// The label suffix of torque unit index `torqueLimitInd`: "[cNm]", "[kgf.cm]", "[lbf.in]",
// "[ozf.in]"; "[cNm]" for any other index.
std::string progs_TorqueUnitSuffix(int torqueLimitInd);

// `label` with its unit suffix (from its first "[" to the end) replaced by the suffix of
// `torqueLimitInd`; the text before the bracket, leading blanks included, stays. A label without
// "[" throws std::invalid_argument.
std::string progs_LabelWithUnit(const std::string& label, int torqueLimitInd);

// Rewrites the eight torque labels for `torqueLimitInd`: `labelHolderOf(row)` gives the label value
// holder of the page's element of catalogue row `row`. Stops at the first label without "["
// (std::invalid_argument); the labels before it stay changed. Touches Tk: hold no lock.
void progs_UpdateTorqueLabels(const std::function<tk::HolderPtr(int row)>& labelHolderOf, int torqueLimitInd);
