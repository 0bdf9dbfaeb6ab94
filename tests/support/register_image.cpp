/*
 * Builds the register image a test controller is loaded with. Text fields are cut or NUL-padded to
 * fixed byte counts by fixedText, packed two bytes per register by RegistersOf, and written at
 * their map addresses by place, which grows the input or holding vector with zeros as needed.
 * MakeRegisterImage lays down identity and firmware version, then program blocks, the settings
 * writes and the words they leave out, then sequence blocks. DefaultStagedConfig builds the
 * configuration of a fresh tool from catalogue and settings defaults.
 */
#include "register_image.hpp"

#include "app/transfer/axion_program_block.hpp"
#include "app/transfer/axion_register_map.hpp"
#include "catalogues/progs_dict.hpp"
#include "programs/progs_store.hpp"
#include "settings/opts.hpp"

#include <algorithm>

namespace testsupport {

namespace {

// Grows the vector so that addr + regs.size() fits, with new registers zero. Where placements
// overlap, the later one wins, so the order of calls in MakeRegisterImage decides the final value.
void place(std::vector<std::uint16_t>& image, int addr, const std::vector<std::uint16_t>& regs) {
    if (image.size() < static_cast<std::size_t>(addr) + regs.size()) image.resize(addr + regs.size(), 0);
    std::copy(regs.begin(), regs.end(), image.begin() + addr);
}

// Copies at most n bytes of t and fills the rest with zeros; "SN123" with n = 22 gives 5 text
// bytes then 17 zeros, and a longer text is cut at n.
std::vector<std::uint8_t> fixedText(const std::string& t, std::size_t n) {
    std::vector<std::uint8_t> b(n, 0);
    for (std::size_t i = 0; i < std::min(n, t.size()); ++i) b[i] = static_cast<std::uint8_t>(t[i]);
    return b;
}

// Keeps only the low 16 bits of the value's integer.
std::uint16_t reg(const axion::Value& v) { return static_cast<std::uint16_t>(v.as_int()); }

} // namespace

// Even bytes go to the high half, odd bytes to the low half: {0x41, 0x42, 0x43} gives {0x4142,
// 0x4300}.
std::vector<std::uint16_t> RegistersOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint16_t> regs((bytes.size() + 1) / 2, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        regs[i / 2] |= static_cast<std::uint16_t>(bytes[i] << (i % 2 == 0 ? 8 : 0));
    return regs;
}

RegisterImage MakeRegisterImage(const axion_StagedConfig& cfg, const ControllerIdentity& id) {
    RegisterImage img;

    std::vector<std::uint8_t> ident = fixedText(id.model, axion_IDENTITY_MODEL_BYTES);
    const auto serial = fixedText(id.serial, axion_IDENTITY_SERIAL_BYTES);
    ident.insert(ident.end(), serial.begin(), serial.end());
    place(img.input, axion_IDENTITY_AREA.start, RegistersOf(ident));
    place(img.input, axion_FWVERSION_AREA.start, RegistersOf(fixedText(id.fwVersion, axion_FWVERSION_CHARS)));

    // Program blocks are numbered from 1 (i + 1), while sequence blocks below get their index k
    // from 0.
    for (int i = 0; i < axion_STAGED_PROGRAMS; ++i)
        place(img.holding, axion_ProgramBlockStart(i), RegistersOf(axion_ProgramBlock(cfg.programs[i], i + 1)));

    // The upload's three writes, then the one of 7243 / 7244 it left out and the header word.
    for (const axion_Request& w : axion_SettingsBlockWrites(cfg.settings))
        place(img.holding, w.startAddr, RegistersOf(w.data));
    // Placed after the settings writes, so the header word overrides whatever they put at the
    // area's start.
    place(img.holding, axion_SETTINGS_AREA.start, {reg(cfg.settings[0])});
    // Stored one above the setting, so a setting of 0 is held as 1.
    place(img.holding, axion_SETTINGS_NRSEQ_AREA.start, {static_cast<std::uint16_t>(reg(cfg.settings[16]) + 1)});
    place(img.holding, axion_SETTINGS_NRPRG_AREA.start, {reg(cfg.settings[17])});

    for (int k = 0; k < seqs_SeqsNum; ++k)
        place(img.holding, axion_SequenceBlockStart(k), RegistersOf(seqs_SequenceBlock(cfg.sequences[k], k)));
    return img;
}

axion_StagedConfig DefaultStagedConfig() {
    // Each dictionary gets its position as index before any default text is read from it.
    for (std::size_t i = 0; i < progsdict_Dictionaries.size(); ++i)
        progsdict_Dictionaries[i]->index = static_cast<int>(i);
    std::vector<std::string> texts;
    for (const auto& d : progsdict_Dictionaries) texts.push_back(d->r_default().str());

    axion_StagedConfig cfg;
    // Every program gets the same default texts; only its number n differs.
    for (int n = 1; n <= axion_STAGED_PROGRAMS; ++n) cfg.programs[n - 1] = progs_ProgData(n, texts).valuesArray();
    cfg.settings = opts_OptsData().snapshot();
    cfg.torqueUnitInd = 0;
    return cfg;
}

} // namespace testsupport
