// The two configuration-file commands: save the tool's whole configuration to a ".zem" file, and
// open one into the tool. Both run on the GUI thread and talk to the operator through the dialog
// service (toolkit/tk/dialogs.hpp).
//
// They reach the stores only through the services below: the configuration is captured as one
// staged value before it is written, and a file is read into a staged value that is committed in
// one step after the whole file was read and checked, so a bad file never leaves a half-loaded
// configuration.
#pragma once

#include "app/staging/axion_staged_config.hpp"

#include <functional>
#include <optional>
#include <vector>

struct axion_ConfigFileServices {
    // Stores the program the program page shows. False when there was no program to store (the
    // selector names none); the callee has told the operator why, and the save ends.
    std::function<bool()> saveShownProgram;
    // The configuration the stores hold now.
    std::function<axion_StagedConfig()> capture;
    // Stores a whole configuration and refreshes the program page; an error when it was refused
    // (nothing changed then).
    std::function<std::optional<axion_StagedConfigError>(const axion_StagedConfig&)> commit;
    // Sets the settings record's header word (element 0 of its list).
    std::function<void(int)> setHeaderWord;
    // The numbers of the programs that share a socket; when not given, progs_PrgSocket_Check.
    std::function<std::vector<int>()> socketCheck;
};

// Installs the services the argument-free commands use (the integrator's wiring).
void axion_SetConfigFileServices(axion_ConfigFileServices services);

// Save: commits the shown program, refuses programs that share a socket or a barcode, builds the
// whole image, then asks for the file ("zem files", ".zem") and writes it whole or not at all.
// The settings header word is 10 afterwards whenever the checks passed.
void axion_SaveUsbFile(const axion_ConfigFileServices& services);
void axion_SaveUsbFile();

// Open: asks for a file, refuses a file of the wrong size ("File format"), an older one ("File
// conversion") or one with a byte outside its table, switches off an invalid selection
// combination after a warning, commits, confirms, and warns about programs sharing a barcode.
void axion_OpenZemFile(const axion_ConfigFileServices& services);
void axion_OpenZemFile();
