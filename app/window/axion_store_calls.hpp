// Every call the main window and its settings and sequence windows make into the program page,
// the settings record and panel, and the sequence editor, gathered here so those modules' interfaces
// are met in one place. GUI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class progs_ProgGui;
class opts_OptsGui;
class seqs_SeqsGui;
class bgui_GuiElement;

// --- program page ------------------------------------------------------------------------------

// Builds the program page in `frame` and applies the limits for no connected screwdriver model.
std::unique_ptr<progs_ProgGui> axion_BuildProgramPage(const std::string& frame, const std::string& toplevel);

// The page's fields stored into the program they show. `emptyRowLabel` names the catalogue row
// whose field held no value (the other rows are stored); `error` says why a field's text could not
// be stored (the rows before it are stored, the later ones are not).
struct axion_CommitResult {
    int program = 0;
    std::optional<std::string> emptyRowLabel;
    std::optional<std::string> error;
};
axion_CommitResult axion_CommitShownProgram(progs_ProgGui& page);

// Refills the page from the program it shows.
void axion_ReloadShownProgram(progs_ProgGui& page);

// Makes `unitInd` (0 cNm, 1 kgf.cm, 2 lbf.in, 3 in.oz) the torque unit of the page and of the
// settings record in one step: the page is refilled, re-ruled and re-limited in that unit, the
// stored programs are held within the new limits and the torque labels name the unit.
void axion_ApplyTorqueUnit(progs_ProgGui& page, int unitInd);

// --- settings ----------------------------------------------------------------------------------

// Whether the settings record asks for the passcode before the settings window opens.
bool axion_PasscodeEnabled();
// Whether `typed` is a whole number equal to the record's passcode. The passcode itself never
// leaves this function.
bool axion_PasscodeMatches(std::string_view typed);

// A new settings panel in `frame`, showing the record with its enable rules applied.
std::unique_ptr<opts_OptsGui> axion_BuildOptsPanel(const std::string& frame, const std::string& toplevel);
// The panel's values into the record; false when the panel refused them (it said why).
bool axion_SaveOptsPanel(opts_OptsGui& panel);
// The panel's torque-unit field; the position of its text among its options is the unit code.
bgui_GuiElement& axion_UnitField(opts_OptsGui& panel);
std::string axion_OptsSaveButton(const opts_OptsGui& panel);
std::string axion_OptsCloseButton(const opts_OptsGui& panel);

// --- sequences ---------------------------------------------------------------------------------

// A new sequence editor in `frame`, showing the store.
std::unique_ptr<seqs_SeqsGui> axion_BuildSeqsEditor(const std::string& frame, const std::string& toplevel);
std::string axion_SeqsCloseButton(const seqs_SeqsGui& editor);
