// Autosave of 10 000 results into real files: the log and the graphs CSV, each result appended as
// the polling thread does it. Each batch of 1000 results should take about as long as the first:
// an append writes only the new result, never what the file already holds.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "charts/result_files_engine.hpp"

namespace {

// Holds the result buffers behind one mutex; `main` appends under the same lock, as the polling
// thread would, while the engine reads them through these callbacks.
class Source : public charts_ResultSource {
public:
    void readLines(const std::function<void(const charts_LinesView&)>& read) override {
        std::lock_guard lock(m);
        read({text, csv});
    }
    void readGraphs(const std::function<void(const charts_GraphsView&)>& read) override {
        std::lock_guard lock(m);
        // The graphs always carry the fixed heading "TORQUE [cNm]".
        read({curves, text, "TORQUE [cNm]"});
    }
    std::mutex m;
    std::vector<std::string> text;
    std::vector<std::optional<std::string>> csv;
    std::vector<charts_ResultCurves> curves;
};

// Hands out the queued paths in order, one per save dialog: the first request gets log.txt and the
// second gets graphs.csv. A third request would call `front()` on an empty vector.
class Ui : public charts_FilesUi {
public:
    std::vector<axion::SysText> paths;
    charts_SaveChoice askSaveFile(const charts_SaveDialog&) override {
        axion::SysText p = paths.front();
        paths.erase(paths.begin());
        return {p};
    }
    // Boxes are printed to stderr, so the run never waits for an operator.
    void showBox(const charts_Box& box) override { std::fprintf(stderr, "box: %s\n", box.text.bytes().c_str()); }
};

charts_ResultCurves make_curve(int k) {
    charts_ResultCurves c;
    c.wholeStartTorque = true;
    for (int s = 0; s < 100; ++s) {
        c.times.push_back(3.0 * s);
        c.angles.push_back(s);
        c.ttTorques.push_back(s == 0 ? 0.0 : (k % 50 + s) * 1.25);
        c.taTorques.push_back(c.ttTorques.back());
    }
    return c;
}

} // namespace

int main() {
    // The process id in the name keeps runs that happen at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("axion-bench-autosave-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    charts_PosixFileSystem fs;
    Source source;
    Ui ui;
    axion_ResultFiles files(fs, source, dir);
    // The paths are in the order of the two toggles below, so the log toggle takes log.txt.
    ui.paths = {axion::SysText(dir / "log.txt"), axion::SysText(dir / "graphs.csv")};
    files.axion_ToggleAutoSaveStringPrint(ui);
    files.axion_ToggleAutoSaveGraphsCSV(ui);

    constexpr int kResults = 10000;
    constexpr int kBatch = 1000;
    // 300 zeros pad each CSV row, which makes every append write a sizeable amount.
    const std::string csvTail(300, '0');
    std::printf("%-10s %-14s %-14s %s\n", "results", "batch ms", "us/result", "log+graphs bytes");
    double first = 0;
    double last = 0;
    using clock = std::chrono::steady_clock;
    auto batchStart = clock::now();
    for (int k = 1; k <= kResults; ++k) {
        {
            std::lock_guard lock(source.m);
            source.text.push_back("OK  PR:1  M1       s/n: 000000001Target:  100cNm    ST: 1.0   S: 200rpm "
                                  "Screw: 1/1  T:  100cNm   A:   10deg 01/02/26 10:11:12 \n");
            source.csv.push_back(",OK,1,,M1,000000001,100,cNm,1.0,200," + csvTail);
        }
        // The engine is told about the new result before either autosave is asked to write it.
        files.noteNewResult();
        files.axion_AutoSaveStringPrint(ui);
        {
            std::lock_guard lock(source.m);
            source.curves.push_back(make_curve(k));
        }
        files.axion_AutoSaveGraphsCSV(ui);
        if (k % kBatch == 0) {
            auto now = clock::now();
            double ms = std::chrono::duration<double, std::milli>(now - batchStart).count();
            if (k == kBatch) first = ms;
            last = ms;
            auto bytes = std::filesystem::file_size(dir / "log.txt") + std::filesystem::file_size(dir / "graphs.csv");
            // us/result is ms * 1000 / 1000, so it has the same value as the batch ms; for
            // example, 12.5 ms per batch gives 12.5 us per result.
            std::printf("%-10d %-14.2f %-14.2f %ju\n", k, ms, ms * 1000.0 / kBatch, static_cast<std::uintmax_t>(bytes));
            batchStart = clock::now();
        }
    }
    // `first` is the batch ending at result 1000 and `last` the batch ending at 10 000.
    std::printf("last batch / first batch: %.2f (about 1 when the time is linear in the results)\n", last / first);
    // The temporary directory and both files are removed, so each run starts from empty files.
    std::filesystem::remove_all(dir);
    return 0;
}
