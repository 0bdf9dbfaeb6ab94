/*
 * Runs checks across the stored programs and holds the unit helpers for the torque labels. Bar
 * codes are read out of the store by their catalogue row and handed to progs_SharedBarcodes, which
 * groups program numbers by code. The label helpers map a unit index to its suffix and splice it
 * onto a label's text.
 */
#include "programs/progs_checks.hpp"

#include "catalogues/progs_dict.hpp"
#include "programs/progs_store.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

// Groups 1-based program numbers under each code in a map; a code carried more than once
// contributes all its numbers. Example: {"A", "B", "A\0\0", ""} gives A→{1,3} and B→{2}, hence
// {1,3}.
std::vector<int> progs_SharedBarcodes(const std::vector<std::string>& codes) {
    std::map<std::string, std::vector<int>> carriers;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        std::string code = codes[i];
        // npos means the code is empty or all NULs; erasing from 0 then leaves it empty, and it is
        // skipped.
        const std::size_t end = code.find_last_not_of('\0');
        code.erase(end == std::string::npos ? 0 : end + 1);
        if (!code.empty()) carriers[code].push_back(static_cast<int>(i) + 1);
    }
    std::vector<int> shared;
    for (const auto& [code, progs] : carriers)
        if (progs.size() > 1) shared.insert(shared.end(), progs.begin(), progs.end());
    // Each number sits in exactly one group, so sorting alone gives an ascending list without
    // duplicates.
    std::sort(shared.begin(), shared.end());
    return shared;
}

std::vector<int> progs_PrgBarcode_Check() {
    const int row = progsdict_PrgBarCodeDict->index.value();
    std::vector<std::string> codes;
    // Bounded by both the count and the store, so a count larger than the store reads no further
    // than the store.
    const std::size_t n = std::min<std::size_t>(progs_ProgramsNum, progs_Programs.size());
    for (std::size_t i = 0; i < n; ++i) codes.push_back(progs_Programs[i]->value(row).str());
    return progs_SharedBarcodes(codes);
}

std::vector<int> progs_PrgSocket_Check() { return {}; }

std::array<guiElementDictPtr, 8> progs_TorqueLabelDicts() {
    return {progsdict_TorqueTargDict, progsdict_TorqueMaxDict,       progsdict_TorqueMinDict,
            progsdict_StartAtValDict, progsdict_RevTorqueDict,       progsdict_DownshiftTorqueDict,
            progsdict_RunningTorqueMinDict, progsdict_RunningTorqueMaxDict};
}

std::string progs_TorqueUnitSuffix(int torqueLimitInd) {
    switch (torqueLimitInd) {
    case 1: return "[kgf.cm]";
    case 2: return "[lbf.in]";
    case 3: return "[ozf.in]";
    default: return "[cNm]";
    }
}

// Example: "Torque Max [cNm]" with index 2 gives "Torque Max [lbf.in]".
std::string progs_LabelWithUnit(const std::string& label, int torqueLimitInd) {
    const std::size_t b = label.find('[');
    if (b == std::string::npos) throw std::invalid_argument("label '" + label + "' carries no unit");
    // The old suffix runs to the end, so its one occurrence is where it starts.
    return label.substr(0, b) + progs_TorqueUnitSuffix(torqueLimitInd);
}
