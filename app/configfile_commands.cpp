#include "app/configfile_commands.hpp"

#include "app/configfile/axion_configfile.hpp"
#include "foundation/utility.hpp"
#include "programs/progs_checks.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/tk.hpp"

#include <exception>
#include <string>
#include <utility>
#include <variant>

namespace {

// The console printer stays silent for these commands: every failure reaches the operator in a box.
constexpr bool kLogActive = false;

constexpr int kBarcodeRow = 43;

axion_ConfigFileServices& installed() {
    static axion_ConfigFileServices services;
    return services;
}

dialogs::FileRequest zemRequest(const char* title) {
    dialogs::FileRequest req;
    req.title = title;
    req.defaultextension = ".zem";
    req.filetypes = {{"zem files", ".zem"}};
    return req;
}

std::string joined(const std::vector<int>& numbers) {
    std::string s;
    for (std::size_t i = 0; i < numbers.size(); ++i) s += (i ? ", " : "") + std::to_string(numbers[i]);
    return s;
}

std::vector<int> sharedBarcodes(const axion_StagedConfig& cfg) {
    std::vector<std::string> codes;
    for (const auto& values : cfg.programs) {
        if (values.size() > static_cast<std::size_t>(kBarcodeRow) && values[kBarcodeRow].is_text())
            codes.push_back(values[kBarcodeRow].as_text());
        else
            codes.emplace_back();
    }
    return progs_SharedBarcodes(codes);
}

// The reason is a system text when the file system gave it (it names the file as the operator
// chose it), a controller text when it is about the configuration's values.
void saveFailed(const axion::SysText& reason) {
    utility_except_print(kLogActive);
    dialogs::showerror("Error", axion::SysText("Error saving ZEM file:\n") + reason);
}
void saveFailed(const std::string& latin1Reason) { saveFailed(axion::SysText::from_latin1(latin1Reason)); }

void openFailed(const axion::SysText& reason) {
    dialogs::showerror("Error", axion::SysText("Error opening ZEM file:\n") + reason);
}
void openFailed(const std::string& latin1Reason) { openFailed(axion::SysText::from_latin1(latin1Reason)); }

// The settings that must fit together (program and sequence selection, barcode and socket-tray
// modes, screw mode): an invalid combination is switched off in the configuration the commit
// takes, and the operator is told.
void switchOffInvalidCombination(axion_StagedConfig& cfg) {
    if (!axion_SwitchOffInvalidCombination(cfg)) return;
    dialogs::showwarning("Warning",
                         "Warning: Invalid REMOTE PRG - REMOTE SEQ - ZOCKBOX - BARCODE combination loaded.\n"
                         "Those parameter will be truned off to prevent the defining of an invalid configuration.\n"
                         "The remaining parameters like Torques, Angles, Speeds, etc. will be kept as loaded.");
}

} // namespace

void axion_SetConfigFileServices(axion_ConfigFileServices services) { installed() = std::move(services); }

void axion_SaveUsbFile() { axion_SaveUsbFile(installed()); }
void axion_OpenZemFile() { axion_OpenZemFile(installed()); }

void axion_SaveUsbFile(const axion_ConfigFileServices& services) {
    // The shown program is in the store when this returns: the checks and the capture below need
    // no pause to see it.
    if (services.saveShownProgram && !services.saveShownProgram()) return;

    const std::vector<int> sockets = services.socketCheck ? services.socketCheck() : progs_PrgSocket_Check();
    if (!sockets.empty()) {
        dialogs::showerror("Error", "Error: Programs [" + joined(sockets) +
                                        "] have duplicate ZOCK/RLX sockets selected.\nSave procedure aborted.");
        return;
    }

    axion_StagedConfig cfg = services.capture();
    const std::vector<int> barcodes = sharedBarcodes(cfg);
    if (!barcodes.empty()) {
        dialogs::showerror("Error",
                           "Error: Programs " + joined(barcodes) + " have the same barcode set.\nSave procedure aborted.");
        return;
    }

    if (services.setHeaderWord) services.setHeaderWord(ZEM_1A_KEYCODE_v36);
    if (!cfg.settings.empty()) cfg.settings[0] = ZEM_1A_KEYCODE_v36;

    // The whole image exists before the operator is asked for a file: a value that does not fit
    // stops the save before any file is touched.
    utility_ByteList image;
    try {
        image = axion_ConfigFileImage(cfg);
    } catch (const std::exception& e) {
        saveFailed(e.what());
        return;
    }

    const std::optional<axion::SysText> path = dialogs::asksaveasfilename(zemRequest("Save As"));
    if (!path || path->empty()) return;
    try {
        axion_WriteConfigFile(*path, image);
    } catch (const axion::SysTextError& e) {
        saveFailed(e.text());
        return;
    } catch (const std::exception& e) {
        saveFailed(e.what());
        return;
    }
    dialogs::showinfo("OK", "Setup file saved correctly.");
}

void axion_OpenZemFile(const axion_ConfigFileServices& services) {
    const std::optional<axion::SysText> path = dialogs::askopenfilename(zemRequest("Open"));
    if (!path || path->empty()) return;

    std::vector<std::uint8_t> data;
    try {
        data = axion_LoadConfigFile(*path);
    } catch (const axion::SysTextError& e) {
        utility_except_print(kLogActive);
        openFailed(e.text());
        return;
    } catch (const std::exception& e) {
        utility_except_print(kLogActive);
        openFailed(e.what());
        return;
    }
    try {
        auto read = axion_ReadConfigFileImage(data, services.capture());
        if (const auto* refusal = std::get_if<axion_ConfigFileRefusal>(&read)) {
            switch (refusal->kind) {
            case axion_ConfigFileRefusal::Kind::Format:
                dialogs::showerror("File format", "The file selected does not appear to be a proper ZEM file.");
                break;
            case axion_ConfigFileRefusal::Kind::Conversion:
                dialogs::showerror("File conversion", "This ZEM file comes from an older version of the Vortel.\n"
                                                      "Conversion was attempted and failed.");
                break;
            case axion_ConfigFileRefusal::Kind::Field:
                openFailed(refusal->field.message());
                break;
            }
            return;
        }

        axion_StagedConfig& cfg = std::get<axion_StagedConfig>(read);
        // A file that cannot be loaded is refused before anything is said about what it holds:
        // no warning that settings "will be kept as loaded" comes first.
        if (const auto bad = axion_ValidateStagedConfig(cfg)) {
            openFailed(bad->message());
            return;
        }
        switchOffInvalidCombination(cfg);
        if (const auto refused = services.commit(cfg)) {
            openFailed(refused->message());
            return;
        }
        dialogs::showinfo("OK", "Setup file loaded correctly.");

        const std::vector<int> barcodes = sharedBarcodes(cfg);
        if (!barcodes.empty())
            dialogs::showwarning("Warning", "Warning: Programs " + joined(barcodes) +
                                                " have the same barcode set.\nAn invalid zem file has been opened");
    } catch (const std::exception& e) {
        utility_except_print(kLogActive);
        openFailed(e.what());
    }
}
