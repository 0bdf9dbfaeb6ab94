// Staged configurations for the configuration-file tests: the catalogue defaults, built without
// Tk, and a comparison that names the first difference.
#pragma once

#include "app/staging/axion_staged_config.hpp"
#include "catalogues/progs_dict.hpp"
#include "settings/opts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace cfgtest {

// The program catalogue rows get their positions when the page is built; the defaults here need
// them to know the torque rows.
inline void numberProgramRows() {
    for (std::size_t i = 0; i < progsdict_Dictionaries.size(); ++i)
        if (!progsdict_Dictionaries[i]->index) progsdict_Dictionaries[i]->index = static_cast<int>(i);
}

// Program `number` as the store holds it when every row is at its catalogue default.
inline std::vector<axion::Value> defaultProgram(int number) {
    numberProgramRows();
    std::vector<axion::Value> values;
    for (std::size_t i = 0; i < progsdict_Dictionaries.size(); ++i) {
        const guiElementDict& d = *progsdict_Dictionaries[i];
        const axion::Value def = d.r_default();
        const std::string content = d.r_wdgContent();
        if (content == "Values") {
            const auto& opts = *d.opts;
            values.emplace_back(static_cast<int>(std::find(opts.begin(), opts.end(), def.str()) - opts.begin()));
        } else if (content == "Float") {
            const double v = def.as_double();
            values.emplace_back(progsdict_IsValATorque(static_cast<int>(i)) ? v * 10000.0 : v);
        } else if (&d == progsdict_DescProgDict.get()) {
            values.emplace_back("Program " + std::to_string(number));
        } else {
            values.push_back(def);
        }
    }
    return values;
}

inline axion_StagedConfig defaultConfig() {
    axion_StagedConfig cfg;
    for (int p = 0; p < axion_STAGED_PROGRAMS; ++p) cfg.programs[static_cast<std::size_t>(p)] = defaultProgram(p + 1);
    cfg.settings = opts_OptsData::defaultList(opts_HEADER_DEFAULT);
    return cfg;
}

inline std::string show(const axion::Value& v) {
    return v.is_text() ? "\"" + v.str() + "\"" : v.str() + (v.is_double() ? "(d)" : "");
}

// The first difference between two configurations, or "" when they are equal.
inline std::string firstDifference(const axion_StagedConfig& a, const axion_StagedConfig& b) {
    if (a.torqueUnitInd != b.torqueUnitInd)
        return "unit " + std::to_string(a.torqueUnitInd) + " vs " + std::to_string(b.torqueUnitInd);
    if (a.settings.size() != b.settings.size()) return "settings length";
    for (std::size_t i = 0; i < a.settings.size(); ++i)
        if (!(a.settings[i] == b.settings[i]))
            return "settings element " + std::to_string(i) + ": " + show(a.settings[i]) + " vs " + show(b.settings[i]);
    for (std::size_t s = 0; s < a.sequences.size(); ++s)
        if (!(a.sequences[s] == b.sequences[s])) return "sequence " + std::to_string(s);
    for (std::size_t p = 0; p < a.programs.size(); ++p) {
        if (a.programs[p].size() != b.programs[p].size()) return "program " + std::to_string(p + 1) + " length";
        for (std::size_t r = 0; r < a.programs[p].size(); ++r)
            if (!(a.programs[p][r] == b.programs[p][r]))
                return "program " + std::to_string(p + 1) + " row " + std::to_string(r) + ": " +
                       show(a.programs[p][r]) + " vs " + show(b.programs[p][r]);
    }
    return "";
}

} // namespace cfgtest
