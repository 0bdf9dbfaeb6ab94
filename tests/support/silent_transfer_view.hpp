// A transfer view that shows nothing and keeps the program page as it is, for transfers run
// without a window (tests and benchmarks that only look at the controller and the stores).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/transfer/axion_transfer_jobs.hpp"

namespace testsupport {

class SilentTransferView : public axion_TransferView {
public:
    void progress(int) override {}
    void showVersion(const std::string&) override {}
    void showIdentity(const axion_ScrewdriverIdentity&) override {}
    void fitProgramLimits() override {}
    ShownSave saveShownProgram() override { return {1, std::nullopt, std::nullopt}; }
    void reloadShownProgram() override {}
    std::vector<int> socketDuplicates(const axion_StagedConfig&) override { return {}; }
    std::vector<int> barcodeDuplicates(const axion_StagedConfig&) override { return {}; }
    void closeProgress() override {}
};

} // namespace testsupport
