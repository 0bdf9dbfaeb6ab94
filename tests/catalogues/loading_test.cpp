// The catalogues as they are after loading, before any initialisation (no Tk in this binary).
#include "catalogues/axion_dict.hpp"
#include "catalogues/opts_dict.hpp"
#include "catalogues/progs_dict.hpp"
#include "catalogues/seqs_dict.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Read while this file's own statics are built: other modules (the settings record, the stores)
// take their defaults from the catalogues the same way, whatever the link order.
const std::size_t kProgRowsAtLoad = progsdict_Dictionaries.size();
const std::size_t kSettingRowsAtLoad = optsdict_Dictionaries.size();
const std::size_t kStepsAtLoad = seqsTimeDict_Dictionaries.size();

TEST(CataloguesLoaded, BeforeAnyStaticOfTheirUsers) {
    EXPECT_EQ(kProgRowsAtLoad, 55u);
    EXPECT_EQ(kSettingRowsAtLoad, 20u);
    EXPECT_EQ(kStepsAtLoad, 16u);
}

TEST(CataloguesLoaded, NoDescriptorHasAHolderYet) {
    std::vector<guiElementDictPtr> all;
    for (const auto* l : {&progsdict_Dictionaries, &optsdict_Dictionaries, &seqsPrgsDict_Dictionaries,
                          &seqsTrsDict_Dictionaries, &seqsTimeDict_Dictionaries, &axiondict_Dictionaries})
        all.insert(all.end(), l->begin(), l->end());
    for (const auto& d : {progsdict_selectProgDict, progsdict_ScrewdriverModelDict, progsdict_ScrewdriverSerialDict,
                          progsdict_ControllerVersionDict, seqsdict_CurrentSeqsDict, seqsdict_BarcodeEntryDict})
        all.push_back(d);
    EXPECT_EQ(all.size(), 55u + 20u + 48u + 4u + 6u);
    for (const auto& d : all) {
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->updateVar);
    }
    // The editor lists fill at the editor's first opening.
    EXPECT_TRUE(seqsdict_PrgDictionaries.empty());
    EXPECT_TRUE(seqsdict_TrDictionaries.empty());
    EXPECT_TRUE(seqsdict_TimeDictionaries.empty());
}

TEST(CataloguesLoaded, ProgramRowsKnowTheirPositionsButWaitForTheirHolders) {
    for (std::size_t i = 0; i < progsdict_Dictionaries.size(); ++i) {
        const auto& d = progsdict_Dictionaries[i];
        EXPECT_EQ(d->index, static_cast<int>(i));
        EXPECT_FALSE(d->withKeyboard.has_value());
        EXPECT_FALSE(d->labelWidth.has_value());
    }
    // The stores and codecs tell the torque rows without Tk: exactly these eight.
    std::vector<int> torques;
    for (int i = 0; i < 55; ++i)
        if (progsdict_IsValATorque(i)) torques.push_back(i);
    EXPECT_EQ(torques, (std::vector<int>{0, 1, 2, 6, 9, 33, 53, 54}));
    EXPECT_FALSE(progsdict_IsValATorque(-1));
    EXPECT_FALSE(progsdict_IsValATorque(55));
}

TEST(CataloguesLoaded, SettingsRowsAreIndexedAtLoad) {
    EXPECT_EQ(optsdict_DictionariesIndex, 20);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(optsdict_Dictionaries[static_cast<std::size_t>(k)]->index, k);
}

} // namespace
