// Helpers of the program tests.
#pragma once

#include "catalogues/progs_dict.hpp"

#include <string>
#include <vector>

namespace progs_test {

// Gives every catalogue row its position as `index`, as progsdict_InitModule does, without the
// value holders (tests without Tk).
inline void IndexCatalogue() {
    for (std::size_t i = 0; i < progsdict_Dictionaries.size(); ++i)
        progsdict_Dictionaries[i]->index = static_cast<int>(i);
}

// The texts the rows' value holders show after progsdict_InitModule: their defaults.
inline std::vector<std::string> DefaultTexts() {
    std::vector<std::string> texts;
    for (const auto& d : progsdict_Dictionaries) texts.push_back(d->r_default().str());
    return texts;
}

} // namespace progs_test
