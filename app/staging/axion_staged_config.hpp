// One whole configuration of the controller as a plain value: the 64 programs, the general
// settings, the 8 sequences and the torque unit.
//
// The download and the configuration-file reader decode into a staged configuration, validate it
// and commit it to the stores and the shown page in one step on the GUI thread; a failure anywhere
// commits nothing. The upload and the file writer work on a copy captured from the stores. Nothing
// here needs Tk: the codecs that build or read a staged configuration run headless.
#pragma once

#include "foundation/value.hpp"
#include "sequences/seqs_store.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr int axion_STAGED_PROGRAMS = 64;

struct axion_StagedConfig {
    // Program N at position N - 1: one value per program catalogue row, in the store's form (see
    // programs/progs_store.hpp: torques in cN.m times 10000, option positions, whole numbers,
    // texts).
    std::array<std::vector<axion::Value>, axion_STAGED_PROGRAMS> programs;
    // The settings record's 21 elements: the header word, then one per settings catalogue row.
    // Element 18 (Unit) must equal `torqueUnitInd`: the record's Unit is the torque unit (see
    // axion_SetStagedUnit).
    std::vector<axion::Value> settings;
    // Sequences A to H.
    std::array<seqs_SequenceValues, seqs_SeqsNum> sequences;
    // Position (0 to 3) in progs_UnitMeasures of the torque unit the page shows. A commit stores
    // it in progs_TorqueLimitInd, the unit's one place.
    int torqueUnitInd = 0;
};

// Sets the torque unit in both members that carry it (torqueUnitInd and settings element 18,
// when the settings list is long enough).
void axion_SetStagedUnit(axion_StagedConfig& cfg, int torqueUnitInd);

// Why a staged configuration was refused: the field, named for the operator, and the reason.
struct axion_StagedConfigError {
    std::string field;    // e.g. "Program 5, Torque Target" or "Sequence B, step 3 transition"
    std::string reason;
    std::string message() const { return field + ": " + reason; }
};

// The configuration the stores hold now, each store read at one instant.
axion_StagedConfig axion_CaptureStagedConfig();

// Checks every field a commit would store: list lengths, option positions, transition codes 0 to
// 2, program numbers 0 to 64, times 3 to 100 tenths, the unit, text lengths. The first field that
// fails is returned; none when the whole configuration is sound.
std::optional<axion_StagedConfigError> axion_ValidateStagedConfig(const axion_StagedConfig& cfg);

// The remote program / remote sequence / socket tray / barcode settings of `cfg` checked as the
// settings record checks them; when they do not fit together they are switched off in `cfg` (not
// in the stores: the commit takes them) and the answer is true.
bool axion_SwitchOffInvalidCombination(axion_StagedConfig& cfg);

// Validates `cfg`, then stores it: programs, settings, sequences and unit, and refreshes the shown
// program page, all in one step on the GUI thread (a worker's call is carried there). A refused
// configuration changes nothing and its error is returned. Without a GUI bound (below) the stores
// take it on the caller's thread and no page is refreshed.
std::optional<axion_StagedConfigError> axion_CommitStagedConfig(const axion_StagedConfig& cfg);

// How a commit reaches the GUI. `runOnGuiThread` runs its function on the GUI thread and waits for
// it (gui::call); `refreshShownPage` runs there right after the stores took the configuration,
// shows the stored program again in the new unit and holds every program within the page's
// limits. The program page binds them with
// axion_BindStagedCommitToPage (app/staging/axion_staged_page.hpp); empty members unbind.
struct axion_StagedCommitGui {
    std::function<void(const std::function<void()>&)> runOnGuiThread;
    std::function<void()> refreshShownPage;
};
void axion_SetStagedCommitGui(axion_StagedCommitGui gui);
