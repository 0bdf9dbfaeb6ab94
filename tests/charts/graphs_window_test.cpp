/*
 * Drives the graphs popup end to end. The fixture resets the shared axion_Curves buffers, sets the
 * torque label, and creates a main window and a terminal toplevel. It passes these and a save
 * counter through axion_SetGraphsWindowLinks and installs the chart redraw hook before any test
 * opens the popup. Results appended to axion_Curves, from this thread or another, reach the open
 * window. There they update the shown line and redraw both axion_ChartTT and axion_ChartTA, which
 * is why tests wait with gui::pump_until. TearDown closes the popup, drops the listener, empties
 * the buffers and clears the links so nothing carries into the next test.
 */
#include "charts/graphs_window.hpp"

#include "support/gui_fixture.hpp"

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Values = std::vector<axion::Value>;

class GraphsWindow : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        axion_Curves.reset();
        axion_Curves.setUnits(0, "TORQUE [cNm]");
        mainWin = tk::child_path(".", "mainWin");
        tk::call({"toplevel", mainWin});
        tk::call({"wm", "geometry", mainWin, "300x200+100+80"});
        terminal = tk::child_path(".", "terminal");
        tk::call({"toplevel", terminal});
        tk::update();
        axion_GraphsWindowLinks links;
        links.mainWindow = mainWin;
        // Returning an empty path stands for no terminal; tests toggle terminalOpen to choose
        // where the grab goes on close.
        links.terminalWindow = [this] { return terminalOpen ? terminal : std::string(); };
        // Each press of "Save CSV" only increments the counter.
        links.saveCsv = [this] { ++saves; };
        axion_SetGraphsWindowLinks(links);
        axion_InstallChartsRedraw();
    }
    void TearDown() override {
        // The popup is closed before the listener is dropped and the buffers emptied.
        axion_CloseChartsPopup();
        axion_Curves.setListener(nullptr);
        axion_Curves.reset();
        axion_SetGraphsWindowLinks({});
        GuiTest::TearDown();
    }

    // Result n (from 1): its torque-time curve ends at time 10 n, its angle curve at angle 100 n.
    static void addResult(int n) {
        // For n = 3 the time curve is 0, 15, 30 and the angle curve 0, 150, 300, with the same
        // torques on both. The trailing newline does not appear in the shown line.
        axion_Curves.append({Values{0, 5 * n, 10 * n}, Values{0, 12.5, 35.456}},
                            {Values{0, 50 * n, 100 * n}, Values{0, 12.5, 35.456}},
                            "result " + std::to_string(n) + " OK\n");
    }
    // A whole gesture on a button: enter, press, and a release that says button 1 was down, so
    // the toolkit ends the press's implicit grab.
    static void press(const std::string& w) {
        tk::call({"event", "generate", w, "<Enter>"});
        tk::call({"event", "generate", w, "<ButtonPress-1>", "-x", 2, "-y", 2});
        tk::call({"event", "generate", w, "<ButtonRelease-1>", "-x", 2, "-y", 2, "-state", 256});
        // The press may destroy the widget (the close button does), so Leave is sent only if it
        // still exists.
        if (tk::exists(w)) tk::call({"event", "generate", w, "<Leave>"});
        gui::pump();
    }
    // The text of the holder the popup shows as the current result line.
    static std::string line() { return axion_PrintStringUpdVar()->get(); }
    static std::string prev() { return axion_ChartsPopup + ".containerFrame.middleFrame.btnPrevChart"; }
    static std::string next() { return axion_ChartsPopup + ".containerFrame.middleFrame.btnNextChart"; }
    static std::string saveBtn() { return axion_BtnSaveCsv_FromChartsPupup; }
    static std::string closeBtn() { return axion_ChartsPopup + ".containerFrame.bottomFrame.closeBtn"; }
    static std::vector<std::string> tickTexts(const Chart& c, const std::vector<long long>& ids) {
        std::vector<std::string> out;
        for (long long id : ids) out.push_back(tk::call({c.drawingArea, "itemcget", id, "-text"}));
        return out;
    }
    static std::string labelText(const Chart& c, const ChartItem& item) {
        // An unset label item reads as an empty string.
        return item ? tk::call({c.drawingArea, "itemcget", *item, "-text"}) : std::string();
    }

    std::string mainWin, terminal;
    bool terminalOpen = false;
    int saves = 0;
};

TEST_F(GraphsWindow, OpensOnTheNewestResultWithBothCurvesDrawn) {
    for (int n = 1; n <= 3; ++n) addResult(n);
    axion_Curves.step(-1);
    axion_Curves.step(-1);   // browsed back earlier: the window still opens on the newest
    axion_OpenChartsPopup();
    tk::update();

    ASSERT_TRUE(tk::exists(axion_ChartsPopup));
    EXPECT_EQ(tk::call({"wm", "title", axion_ChartsPopup}), "Plots");
    EXPECT_EQ(tk::call({"wm", "resizable", axion_ChartsPopup}), "0 0");
    // The popup holds the grab while open.
    EXPECT_EQ(tk::call({"grab", "current"}), axion_ChartsPopup);
    const std::string panel = axion_ChartsPopup + ".containerFrame.topFrame.chartFrame.chartPanel";
    EXPECT_EQ(tk::call({panel, "tab", 0, "-text"}), "TORQUE VS TIME");
    EXPECT_EQ(tk::call({panel, "tab", 1, "-text"}), "TORQUE VS ANGLE");
    // 40 pixels right of and below the main window's corner.
    const std::string geometry = tk::call({"wm", "geometry", axion_ChartsPopup});
    // Taking the text from the first '+' drops the size part of the geometry.
    EXPECT_EQ(geometry.substr(geometry.find('+')), "+140+120") << geometry;

    // The line is prefixed with the result's number counted from 1, and the trailing newline is
    // dropped.
    EXPECT_EQ(line(), "3)result 3 OK");
    EXPECT_EQ(axion_Curves.chartInd(), 2u);
    const Chart& tt = *axion_ChartTT;
    const Chart& ta = *axion_ChartTA;
    EXPECT_EQ(tt.width, 1100);
    EXPECT_EQ(tt.height, 500);
    EXPECT_EQ(tt.xValues, (Values{0, 15, 30}));
    EXPECT_EQ(ta.xValues, (Values{0, 150, 300}));
    // Five intervals up to the largest time, 30, in steps of 6.
    EXPECT_EQ(tickTexts(tt, tt.xTicksValues), (std::vector<std::string>{"0.0", "6.0", "12.0", "18.0", "24.0", "30.0"}));
    EXPECT_EQ(tickTexts(ta, ta.xTicksValues),
              (std::vector<std::string>{"0.0", "60.0", "120.0", "180.0", "240.0", "300.0"}));
    EXPECT_EQ(labelText(tt, tt.xLabel), "TIME [ ms ]");
    EXPECT_EQ(labelText(ta, ta.xLabel), "ANGLE [ deg ]");
    EXPECT_EQ(labelText(tt, tt.yLabel), "TORQUE [cNm]");
    EXPECT_EQ(tt.lines.size(), 2u);
    EXPECT_EQ(ta.markers.size(), 3u);
}

TEST_F(GraphsWindow, TorqueTicksCountInTwentiesForATopOfOneHundred) {
    // The torque curve tops out at exactly 100.
    axion_Curves.append({Values{0, 50, 100}, Values{0, 42.0, 100.0}}, {Values{0, 90}, Values{0, 100.0}}, "r\n");
    axion_OpenChartsPopup();
    tk::update();
    EXPECT_EQ(tickTexts(*axion_ChartTT, axion_ChartTT->yTicksValues),
              (std::vector<std::string>{"0.0", "20.0", "40.0", "60.0", "80.0", "100.0"}));
}

TEST_F(GraphsWindow, PrevAndNextStepBetweenResultsAndStopAtTheEnds) {
    for (int n = 1; n <= 3; ++n) addResult(n);
    axion_OpenChartsPopup();
    tk::update();
    struct Step {
        std::string (*button)();
        const char* shown;
        int lastTime;   // the torque-time chart's last x value
    };
    // Next at the newest result and Prev at the first both leave the shown result as it is.
    const Step steps[] = {{next, "3)result 3 OK", 30}, {prev, "2)result 2 OK", 20}, {prev, "1)result 1 OK", 10},
                          {prev, "1)result 1 OK", 10}, {next, "2)result 2 OK", 20}};
    for (const auto& s : steps) {
        press(s.button());
        EXPECT_EQ(line(), s.shown);
        EXPECT_EQ(axion_ChartTT->xValues.back().as_int(), s.lastTime) << s.shown;
        // The angle curve of result n ends at 100 n, ten times its time curve's end.
        EXPECT_EQ(axion_ChartTA->xValues.back().as_int(), s.lastTime * 10) << s.shown;
    }
    // The press alone steps, without waiting for the release.
    tk::call({"event", "generate", prev(), "<ButtonPress-1>", "-x", 2, "-y", 2});
    tk::update();
    EXPECT_EQ(line(), "1)result 1 OK");
    // The release is still sent, so the press's implicit grab ends.
    tk::call({"event", "generate", prev(), "<ButtonRelease-1>", "-x", 2, "-y", 2, "-state", 256});

    // A new result moves the window to it, and "Save CSV" shows there is something to save.
    tk::call({saveBtn(), "configure", "-bg", "grey"});
    addResult(4);
    // The update arrives through the buffers' listener and the event loop, so the test pumps until
    // it shows.
    ASSERT_TRUE(gui::pump_until([] { return line() == "4)result 4 OK"; }, 3000ms));
    EXPECT_EQ(axion_ChartTT->xValues.back().as_int(), 40);
    EXPECT_EQ(tk::call({saveBtn(), "cget", "-bg"}), "steelblue");
}

TEST_F(GraphsWindow, BeforeAnyResultOnlyTheAxisLinesShow) {
    axion_OpenChartsPopup();
    tk::update();
    for (const Chart* c : {axion_ChartTT.get(), axion_ChartTA.get()})
        EXPECT_EQ(tk::eval({c->drawingArea, "find", "all"}).list().size(), 2u);
    EXPECT_EQ(line(), "");
    press(prev());
    press(next());
    EXPECT_EQ(line(), "");

    // A result whose curves could not be read still gets its place and its line.
    axion_Curves.append({}, {}, "result 1 OK\n");
    ASSERT_TRUE(gui::pump_until([] { return line() == "1)result 1 OK"; }, 3000ms));
    EXPECT_TRUE(axion_ChartTT->markers.empty() && axion_ChartTA->lines.empty());
    // Empty curves still leave the six x tick values in place.
    EXPECT_EQ(axion_ChartTT->xTicksValues.size(), 6u);
    // No error reached the fixture while drawing a result without curves.
    EXPECT_TRUE(caught().empty());
}

TEST_F(GraphsWindow, AMarkerClickShowsTheSampleValues) {
    addResult(1);
    axion_OpenChartsPopup();
    tk::update();
    const Chart& tt = *axion_ChartTT;
    // Sample 1 of result 1 is time 5 and torque 12.5.
    const auto [x, y] = tt.markersXY[1];
    const int ix = static_cast<int>(std::lround(x)), iy = static_cast<int>(std::lround(y));
    tk::call({"event", "generate", tt.drawingArea, "<ButtonPress-1>", "-x", ix, "-y", iy});
    tk::call({"event", "generate", tt.drawingArea, "<ButtonRelease-1>", "-x", ix, "-y", iy, "-state", 256});
    tk::update();
    ASSERT_TRUE(tt.tooltipText);
    EXPECT_EQ(tk::call({tt.drawingArea, "itemcget", *tt.tooltipText, "-text"}), " ( X=5, Y=12.5 ) ");
    // After this result redraws, the tooltip is checked again on the same chart.
    axion_Curves.append({Values{0, 12.5}, Values{0, 35.456}}, {Values{0, 1}, Values{0, 1}}, "r\n");
    ASSERT_TRUE(gui::pump_until([] { return line() == "2)r"; }, 3000ms));
    const auto [x2, y2] = axion_ChartTT->markersXY[1];
    tk::call({"event", "generate", tt.drawingArea, "<ButtonPress-1>", "-x", std::lround(x2), "-y", std::lround(y2)});
    tk::call({"event", "generate", tt.drawingArea, "<ButtonRelease-1>", "-x", std::lround(x2), "-y", std::lround(y2),
              "-state", 256});
    tk::update();
    ASSERT_TRUE(tt.tooltipText);
    EXPECT_EQ(tk::call({tt.drawingArea, "itemcget", *tt.tooltipText, "-text"}), " ( X=12.5, Y=35.46 ) ");
}

TEST_F(GraphsWindow, CloseForgetsTheWindowAndHandsTheGrabToTheTerminal) {
    addResult(1);
    terminalOpen = true;
    axion_OpenChartsPopup();
    tk::update();
    // The save button calls the saveCsv link.
    press(saveBtn());
    EXPECT_EQ(saves, 1);
    const std::string popup = axion_ChartsPopup;
    press(closeBtn());
    EXPECT_FALSE(tk::exists(popup));
    EXPECT_TRUE(axion_ChartsPopup.empty());
    EXPECT_FALSE(axion_ChartTT || axion_ChartTA);
    EXPECT_EQ(line(), "");
    // With a terminal open, closing hands the grab to it.
    EXPECT_EQ(tk::call({"grab", "current"}), terminal);
    // The buffers stay as they were.
    EXPECT_EQ(axion_Curves.size(), 1u);

    // A result while the window is closed draws nothing and fails nothing.
    addResult(2);
    gui::pump();
    EXPECT_EQ(line(), "");
    EXPECT_TRUE(caught().empty());

    // Without a terminal the close box gives the grab back to whoever held it.
    terminalOpen = false;
    tk::call({"grab", "set", mainWin});
    axion_OpenChartsPopup();
    tk::update();
    EXPECT_EQ(line(), "2)result 2 OK");
    // Runs the command the popup registered for WM_DELETE_WINDOW, as the window manager's close
    // box would.
    tk::call({tk::call({"wm", "protocol", axion_ChartsPopup, "WM_DELETE_WINDOW"})});
    EXPECT_TRUE(axion_ChartsPopup.empty());
    EXPECT_EQ(tk::call({"grab", "current"}), mainWin);
    // Closing again when nothing is open is harmless.
    axion_CloseChartsPopup();
}

TEST_F(GraphsWindow, ALongResultLineWrapsInsteadOfLosingItsEnds) {
    axion_Curves.append({}, {}, "OK  PR:3  M1       s/n: 123456789Target:  120cN.m\n");
    axion_OpenChartsPopup();
    tk::update();
    // The result line's requested size before a much longer line arrives.
    const int width = std::stoi(tk::call({"winfo", "reqwidth", axion_PrintStringShown}));
    const int height = std::stoi(tk::call({"winfo", "reqheight", axion_PrintStringShown}));
    axion_Curves.append({}, {}, "BC: 1234567890ABCDEF OK  PR:3  SEQ:A 03/16 M1       s/n: 123456789Target:  120cN.m"
                                "   ST: 1     S: 600rpm Screw: 1/1  T:120.5OK     A:  720deg 12/14/26 12:00:03 \n");
    ASSERT_TRUE(gui::pump_until([] { return line().starts_with("2)"); }, 3000ms));
    tk::update();
    // The width stays the same and the height grows, so the longer line wraps.
    EXPECT_EQ(std::stoi(tk::call({"winfo", "reqwidth", axion_PrintStringShown})), width);
    EXPECT_GT(std::stoi(tk::call({"winfo", "reqheight", axion_PrintStringShown})), height);
}

// The polling thread appends curves while the GUI thread is busy elsewhere: it never waits for
// the GUI thread, and the window then shows the newest result.
TEST_F(GraphsWindow, AppendingNeverWaitsForTheGuiThread) {
    addResult(1);
    axion_OpenChartsPopup();
    tk::update();
    // 199 results are appended from another thread.
    auto appended = std::async(std::launch::async, [] {
        for (int n = 2; n <= 200; ++n) addResult(n);
    });
    // This thread does not pump while it waits.
    ASSERT_EQ(appended.wait_for(10s), std::future_status::ready);
    ASSERT_TRUE(gui::pump_until([] { return line() == "200)result 200 OK"; }, 3000ms));
    // Result 200's time curve ends at 10 × 200 = 2000.
    EXPECT_EQ(axion_ChartTT->xValues.back().as_int(), 2000);
    EXPECT_EQ(axion_ChartTT->lines.size(), 2u);
    EXPECT_TRUE(caught().empty());
}

} // namespace
