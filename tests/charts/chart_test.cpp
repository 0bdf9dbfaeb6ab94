/*
 * Exercises Chart, a plot drawn on a Tk canvas, through the interpreter. Each test gets its own
 * toplevel, builds a chart in it, and then reads the canvas items the chart exposes by id (axes,
 * tick values, labels, lines, markers, tooltip). It queries their text, coordinates and bounding
 * boxes with canvas commands. redraw runs the whole sequence clearChart, setChartLabels,
 * setValues, drawAxes and plotChart, and the tests depend on that order. Synthetic button and key
 * events drive the marker tooltip and arrow-key navigation. Defaults, tick scaling, label spacing,
 * grid bookkeeping and getPixels are checked directly.
 */
#include "charts/chart.hpp"
#include "charts/graphs_window.hpp"

#include "support/gui_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

using Values = std::vector<axion::Value>;

class ChartTest : public GuiTest {
protected:
    // A fresh toplevel named chartTop under the root, placed at the screen's top-left corner.
    void SetUp() override {
        GuiTest::SetUp();
        top = tk::child_path(".", "chartTop");
        tk::call({"toplevel", top});
        tk::call({"wm", "geometry", top, "+0+0"});
    }

    // tk::update lets pending Tk work finish before the test queries the new chart's items.
    std::unique_ptr<Chart> make(const chartDictionary& d) {
        auto c = std::make_unique<Chart>(top, d);
        tk::update();
        return c;
    }
    // The full redraw sequence with these samples.
    static void redraw(Chart& c, const Values& x, const Values& y) {
        // Clearing first matters: RedrawsLeaveOneSetOfGridLinesAndClearLeavesTheAxes relies on
        // repeated redraws not piling up items on the canvas.
        c.clearChart();
        c.setChartLabels("TIME [ ms ]", "TORQUE [cNm]");
        // A null pairs pointer makes setValues take the two separate lists instead.
        c.setValues(nullptr, &x, &y);
        c.drawAxes();
        c.plotChart();
        tk::update();
    }
    static std::vector<std::string> items(const Chart& c) {
        // "find all" returns every item id on the canvas, as strings.
        return tk::eval({c.drawingArea, "find", "all"}).list();
    }
    static std::string cget(const Chart& c, long long item, const char* option) {
        return tk::call({c.drawingArea, "itemcget", item, option});
    }
    static std::vector<double> coords(const Chart& c, long long item) {
        std::vector<double> out;
        // The canvas returns coordinates as text; each is parsed with stod.
        for (const auto& s : tk::eval({c.drawingArea, "coords", item}).list()) out.push_back(std::stod(s));
        return out;
    }
    static std::vector<std::string> texts(const Chart& c, const std::vector<long long>& ids) {
        std::vector<std::string> out;
        for (long long id : ids) out.push_back(cget(c, id, "-text"));
        return out;
    }
    // A whole press and release of button 1 at a point of the canvas (the release says button 1
    // was down, so the press's implicit grab ends).
    static void clickAt(const Chart& c, double x, double y) {
        // event generate takes whole pixels, so positions are rounded to the nearest one; 249.6
        // becomes 250.
        const int ix = static_cast<int>(std::lround(x)), iy = static_cast<int>(std::lround(y));
        tk::call({"event", "generate", c.drawingArea, "<ButtonPress-1>", "-x", ix, "-y", iy});
        tk::call({"event", "generate", c.drawingArea, "<ButtonRelease-1>", "-x", ix, "-y", iy, "-state", 256});
        tk::update();
    }
    // Circle markers with the tooltip on. Marker and tooltip colours differ so a test can tell
    // which colour an item took.
    static chartDictionary withTooltip() {
        chartDictionary d;
        d.withMarkers = CHART_MARKERTYPE_CIRCLE;
        d.withToolTip = true;
        d.markersColor = "DarkGoldenrod1";
        d.toolTipColor = "red";
        return d;
    }

    std::string top;
};

TEST_F(ChartTest, AnEmptyDictionaryGivesTheDefaultChart) {
    chartDictionary d;
    d.width = std::nullopt;   // a key without a value takes its default
    auto c = make(d);
    EXPECT_EQ(tk::call({c->drawingArea, "cget", "-width"}), "500");
    EXPECT_EQ(tk::call({c->drawingArea, "cget", "-height"}), "500");
    EXPECT_EQ(tk::call({c->drawingArea, "cget", "-bg"}), "white");
    EXPECT_EQ(tk::call({c->drawingArea, "cget", "-highlightcolor"}), "gainsboro");
    // With no values, each axis runs from 0.0 to 1.0.
    EXPECT_EQ(texts(*c, c->xTicksValues), (std::vector<std::string>{"0.0", "1.0"}));
    EXPECT_EQ(texts(*c, c->yTicksValues), (std::vector<std::string>{"0.0", "1.0"}));
    EXPECT_EQ(cget(*c, *c->xAxis, "-fill"), "steelblue");
    // "xLabel" right-aligned at the lower right just above the x axis, "yLabel" at the top left.
    EXPECT_EQ(cget(*c, *c->xLabel, "-text"), "xLabel");
    EXPECT_EQ(cget(*c, *c->xLabel, "-anchor"), "ne");
    // One pixel in from the right edge of the 500-pixel canvas.
    EXPECT_EQ(coords(*c, *c->xLabel), (std::vector<double>{499, 420}));
    EXPECT_EQ(cget(*c, *c->yLabel, "-text"), "yLabel");
    EXPECT_EQ(coords(*c, *c->yLabel), (std::vector<double>{51, 5}));
    // Grid line lists stay empty unless withGrid is set.
    EXPECT_TRUE(c->gridLinesX.empty() && c->gridLinesY.empty());
    // The legend frame is created only with withLegend.
    EXPECT_FALSE(tk::exists(c->containerFrame + ".legendFrame"));
    // bind with just a widget lists its bound events; an empty answer means the default chart (no
    // markers, no tooltip) binds nothing.
    EXPECT_EQ(tk::call({"bind", c->drawingArea}), "");
    EXPECT_EQ(c->tooltipColor, "red");
    EXPECT_EQ(c->gridColor, "steelblue");

    // Colours that default to other options follow them.
    chartDictionary o;
    o.markersColor = "DarkGoldenrod1";
    o.axesColors = "darkgreen";
    auto c2 = make(o);
    EXPECT_EQ(c2->tooltipColor, "DarkGoldenrod1");
    EXPECT_EQ(c2->gridColor, "darkgreen");

    // The legend shows the labels it was built with; later label changes leave it alone.
    chartDictionary l;
    l.withLegend = true;
    l.xLabelTxt = "TIME";
    auto c3 = make(l);
    EXPECT_EQ(tk::call({c3->legendFrame, "cget", "-text"}), "LEGEND");
    // The legend's x label is bound by -textvariable to the holder's Tcl variable.
    EXPECT_EQ(tk::call({c3->legend_XLabel, "cget", "-textvariable"}), c3->legend_XLabelVar->name());
    // A later label change reaches the axes but not the legend holders.
    c3->setChartLabels("ANGLE", "TORQUE");
    EXPECT_EQ(c3->legend_XLabelVar->get(), "TIME");
    EXPECT_EQ(c3->legend_YLabelVar->get(), "yLabel");
}

TEST_F(ChartTest, TickValuesReadTheLargestValueAtTheTop) {
    struct Case {
        int ticks;
        Values values;
        std::vector<std::string> shown;
    };
    // n ticks give n + 1 labels, and the top one is the largest sample. For 7 over 3 ticks the
    // steps are 7 / 3 ≈ 2.33 and 4.67, while whole values keep one decimal ("7.0"). An all-zero
    // list gives only zeros.
    const Case cases[] = {
        {5, {0, 37.5, 100}, {"0.0", "20.0", "40.0", "60.0", "80.0", "100.0"}},
        {3, {1, 7, 3}, {"0.0", "2.33", "4.67", "7.0"}},
        {2, {0, 0}, {"0.0", "0.0", "0.0"}},
    };
    for (const auto& k : cases) {
        chartDictionary d;
        d.xTicks = k.ticks;
        d.yTicks = k.ticks;
        auto c = make(d);
        // The same list on both axes, so one expected list serves x and y.
        redraw(*c, k.values, k.values);
        EXPECT_EQ(texts(*c, c->xTicksValues), k.shown);
        EXPECT_EQ(texts(*c, c->yTicksValues), k.shown);
        // x values centred 10 pixels below the x axis (the one at the origin starting there),
        // y values ending 2 pixels left of their tick marks.
        EXPECT_EQ(coords(*c, c->xTicksValues.back()), (std::vector<double>{450, 460}));
        EXPECT_EQ(coords(*c, c->xTicksValues.front()), (std::vector<double>{50, 460}));
        EXPECT_EQ(cget(*c, c->xTicksValues.front(), "-anchor"), "w");
        // The top y value sits on y = 50 and ends 4 pixels left of the axis at x = 50, anchored
        // "e".
        EXPECT_EQ(coords(*c, c->yTicksValues.back()), (std::vector<double>{50 - 4, 50}));
        EXPECT_EQ(cget(*c, c->yTicksValues.back(), "-anchor"), "e");
    }
}

// What the operator reads: no tick value or axis label covers another, and no y value is crossed
// by the y axis or its tick marks, whatever the width of the largest value.
TEST_F(ChartTest, NoTwoLabelsOverlapAndYValuesEndClearOfTheAxis) {
    // n + 1 evenly spaced values from 0 to top; ramp(100, 4) gives 0, 25, 50, 75, 100.
    auto ramp = [](double top, int n) {
        Values v;
        for (int i = 0; i <= n; ++i) v.emplace_back(top * i / n);
        return v;
    };
    // A 320 x 220 canvas with five ticks on each axis, the crowded case.
    chartDictionary small;
    small.width = 320;
    small.height = 220;
    small.xTicks = 5;
    small.yTicks = 5;
    const struct Case {
        const char* name;
        chartDictionary d;
        Values x, y;
    } cases[] = {
        {"graphs window, torque against time", axion_MakeChartDictionary(), ramp(2480, 40), ramp(68.75, 40)},
        {"graphs window, torque against angle", axion_MakeChartDictionary(), ramp(723.5, 40), ramp(7.34, 40)},
        {"graphs window, no result", axion_MakeChartDictionary(), {}, {}},
        {"default chart, wide values", chartDictionary{}, ramp(12345.5, 3), ramp(1234.57, 3)},
        {"small chart", small, ramp(99.99, 5), ramp(99.99, 5)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = make(k.d);
        redraw(*c, k.x, k.y);
        // Each entry pairs an item's text with its bbox, x1 y1 x2 y2.
        std::vector<std::pair<std::string, std::vector<double>>> boxes;
        auto add = [&](long long item) { boxes.emplace_back(cget(*c, item, "-text"), coords(*c, item)); };
        for (auto* list : {&c->xTicksValues, &c->yTicksValues})
            for (long long item : *list) {
                boxes.emplace_back(cget(*c, item, "-text"), std::vector<double>{});
                for (const auto& n : tk::eval({c->drawingArea, "bbox", item}).list())
                    boxes.back().second.push_back(std::stod(n));
            }
        // Boxes are x tick values first, then y tick values; these bounds select the y ones.
        const std::size_t yFirst = c->xTicksValues.size(), yEnd = yFirst + c->yTicksValues.size();
        // The two axis labels are boxed by bbox as well and join the overlap check.
        for (long long item : {*c->xLabel, *c->yLabel}) {
            add(item);
            boxes.back().second.clear();
            for (const auto& n : tk::eval({c->drawingArea, "bbox", item}).list())
                boxes.back().second.push_back(std::stod(n));
        }
        // h is the x position of the y axis.
        const double h = c->yAxisHorizontalMargin;
        for (std::size_t i = yFirst; i < yEnd; ++i) {
            const auto& b = boxes[i].second;
            // A y value must end before the tick marks begin, half a tick length left of the axis.
            EXPECT_LE(b[2], h - CHART_TICK_DIM / 2) << boxes[i].first << " reaches the y axis";
            EXPECT_GE(b[0], 0) << boxes[i].first << " runs off the canvas";
        }
        // Every pair is compared. Two boxes are apart when separated on either axis, and touching
        // edges count as apart.
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const auto &a = boxes[i].second, &b = boxes[j].second;
                const bool apart = a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1];
                EXPECT_TRUE(apart) << '"' << boxes[i].first << "\" and \"" << boxes[j].first << "\" overlap";
            }
    }
}

// Worked scaling on a 500 x 500 canvas with v = 30 and h = 40. x = 50 of 100 maps to 40 + 0.5 ×
// 420 = 250. y = 40 of 80 maps to 470 − 0.5 × 440 = 250, and y = 80 maps to the top at 30.
TEST_F(ChartTest, PlotScalesTheLargestSampleToTheEndsOfTheAxes) {
    chartDictionary d;
    d.height = 500;
    d.xAxisVerticalMargin = 30;
    d.yAxisHorizontalMargin = 40;
    d.withMarkers = CHART_MARKERTYPE_CIRCLE;
    auto c = make(d);
    redraw(*c, {0, 50, 100}, {0, 80, 40});
    // Three samples give two segments; circle markers are one item per sample.
    EXPECT_EQ(c->lines.size(), 2u);
    EXPECT_EQ(c->markers.size(), 3u);
    ASSERT_EQ(c->markersXY.size(), 3u);
    EXPECT_EQ(c->markersXY[0], (std::pair<double, double>{40, 470}));   // origin on the axes
    EXPECT_EQ(c->markersXY[1], (std::pair<double, double>{250, 30}));   // largest y at the top
    EXPECT_EQ(c->markersXY[2], (std::pair<double, double>{460, 250}));  // largest x at width - h
    EXPECT_EQ(coords(*c, c->lines[0]), (std::vector<double>{40, 470, 250, 30}));
    // Markers are filled red when no marker colour is given.
    EXPECT_EQ(cget(*c, c->markers[0], "-fill"), "red");
    // The x label's anchor lies 20 pixels above the x axis for v = 30.
    EXPECT_EQ(coords(*c, *c->xLabel)[1], 450);

    // Crosses: two items per sample, one position each; a single sample has no segment.
    chartDictionary x = d;
    x.withMarkers = CHART_MARKERTYPE_CROSS;
    auto cross = make(x);
    redraw(*cross, {5}, {7});
    EXPECT_TRUE(cross->lines.empty());
    EXPECT_EQ(cross->markers.size(), 2u);
    EXPECT_EQ(cross->markersXY.size(), 1u);

    // Either list empty: nothing drawn.
    redraw(*cross, {}, {7});
    EXPECT_TRUE(cross->markers.empty() && cross->lines.empty());
}

TEST_F(ChartTest, GetPixelsGivesZeroForAZeroOrNonNumericMaximum) {
    std::ostringstream out;
    // The value's share of the maximum times the length: 5 / 10 × 400 = 200.
    EXPECT_EQ(Chart::getPixels(5, 10, 400, &out), 200);
    // A zero maximum gives 0 and writes nothing.
    EXPECT_EQ(Chart::getPixels(2.5, 0, 400, &out), 0);
    EXPECT_TRUE(out.str().empty());
    // A non-numeric value gives 0 and writes exactly one line to the stream.
    EXPECT_EQ(Chart::getPixels("abc", 10, 400, &out), 0);
    const std::string printed = out.str();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

TEST_F(ChartTest, SetValuesAppendsPairsOrTakesBothListsOrNothing) {
    auto c = make({});
    ChartPoints pts{{1, 2}, {3, 4}};
    // Pairs are split into the x and y lists.
    c->setValues(&pts);
    EXPECT_EQ(c->xValues, (Values{1, 3}));
    EXPECT_EQ(c->yValues, (Values{2, 4}));
    Values onlyX{9};
    // With y missing, the previous lists are kept unchanged.
    c->setValues(nullptr, &onlyX, nullptr);
    EXPECT_EQ(c->xValues, (Values{1, 3}));

    // Values given at construction count only on a chart that is not blank.
    for (bool blank : {true, false}) {
        chartDictionary d;
        d.blank = blank;
        Chart built(top, d, &pts);
        // A blank chart ignores the constructor's points, so its axis stays 0.0 to 1.0. A
        // non-blank one scales its ticks to the largest x, 3.
        EXPECT_EQ(texts(built, built.xTicksValues), (std::vector<std::string>{"0.0", blank ? "1.0" : "3.0"}));
        EXPECT_EQ(built.yValues.size(), blank ? 0u : 2u);
        EXPECT_TRUE(built.lines.empty());   // no curve until plotChart
    }
}

TEST_F(ChartTest, RedrawsLeaveOneSetOfGridLinesAndClearLeavesTheAxes) {
    chartDictionary d;
    d.withGrid = true;
    d.gridColor = "grey";
    d.xTicks = 5;
    d.yTicks = 4;
    auto c = make(d);
    c->clearChart();
    // After clearChart only the two axis lines remain.
    EXPECT_EQ(items(*c).size(), 2u);   // the two axis lines

    // Counts grey-filled items; grey is used only by the grid here.
    auto gridOnCanvas = [&] {
        int n = 0;
        for (const auto& id : items(*c))
            if (tk::call({c->drawingArea, "itemcget", id, "-fill"}) == "grey") ++n;
        return n;
    };
    for (int i = 0; i < 3; ++i) redraw(*c, {0, 1, 2}, {0, 3, 1});
    // The canvas holds one set: six vertical lines for five x ticks and five horizontal lines for
    // four y ticks.
    EXPECT_EQ(gridOnCanvas(), 6 + 5);
    // gridLinesY keeps the ids of four drawings of six vertical lines each, though only the last
    // set is on the canvas.
    EXPECT_EQ(c->gridLinesY.size(), 4u * 6u);   // every vertical line ever drawn is remembered
}

TEST_F(ChartTest, AClickOnAMarkerShowsItsValuesAndHighlightsIt) {
    auto c = make(withTooltip());
    // Default margins 50 on a 500 x 500 canvas: sample 1 lands at (250, 50).
    redraw(*c, {0, 12.5, 25}, {10, 35.456, 17.728});
    ASSERT_EQ(c->markersXY[1], (std::pair<double, double>{250, 50}));

    struct Case {
        double dx, dy;
        bool hit;
    };
    // (4, −4) is about 5.7 pixels away and hits, while (5, 0) is 5 away and misses. So a hit needs
    // each axis within 4 pixels, a square rather than a circle.
    for (const auto& k : {Case{4, -4, true}, Case{-4, 4, true}, Case{5, 0, false}, Case{0, -5, false}}) {
        clickAt(*c, 250 + k.dx, 50 + k.dy);
        ASSERT_EQ(c->tooltipText.has_value(), k.hit) << k.dx << "," << k.dy;
        if (!k.hit) {
            EXPECT_TRUE(c->toolTipMarker.empty());
            // On a miss, toolTipX keeps the raw click position.
            EXPECT_EQ(c->toolTipX, 250 + k.dx);   // the click position is kept
            continue;
        }
        // Y is rounded to two decimals (35.456 → 35.46), and the text is padded with spaces.
        EXPECT_EQ(cget(*c, *c->tooltipText, "-text"), " ( X=12.5, Y=35.46 ) ");
        EXPECT_EQ(cget(*c, *c->tooltipText, "-font"), "Calibri 13");
        EXPECT_EQ(c->toolTipMarkerInd, 1u);
        // On a hit, toolTipX snaps to the marker's x.
        EXPECT_EQ(c->toolTipX, 250);
        ASSERT_EQ(c->toolTipMarker.size(), 1u);
        EXPECT_EQ(cget(*c, c->toolTipMarker[0], "-fill"), "red");
        // Right of the marker, its bottom edge 4 pixels above the marker's centre.
        auto box = coords(*c, *c->tooltipRectangle);
        // The box starts 4 pixels right of the marker (254) and its bottom is 4 above it (46).
        EXPECT_EQ(box[0], 254);
        EXPECT_EQ(box[3], 46);
        EXPECT_EQ(cget(*c, *c->tooltipRectangle, "-fill"), "white");
    }
    // Clicking the shown marker again shows it once.
    clickAt(*c, 250, 50);
    clickAt(*c, 250, 50);
    int texts = 0;
    for (const auto& id : items(*c))
        if (tk::call({c->drawingArea, "type", id}) == "text" &&
            tk::call({c->drawingArea, "itemcget", id, "-text"}) == " ( X=12.5, Y=35.46 ) ")
            ++texts;
    EXPECT_EQ(texts, 1);

    // A whole number shows without a decimal point.
    clickAt(*c, c->markersXY[0].first, c->markersXY[0].second);
    // The values 0 and 10 are shown without ".0".
    EXPECT_EQ(cget(*c, *c->tooltipText, "-text"), " ( X=0, Y=10 ) ");

    // A redraw removes the tooltip and its highlight.
    const auto shownItems = std::vector<long long>{*c->tooltipText, *c->tooltipRectangle, c->toolTipMarker[0]};
    redraw(*c, {0, 12.5, 25}, {10, 35.456, 17.728});
    EXPECT_FALSE(c->tooltipText);
    for (long long id : shownItems) EXPECT_EQ(tk::call({c->drawingArea, "type", id}), "");
}

TEST_F(ChartTest, AMarkerNearTheRightEdgeGetsItsTooltipOnTheLeft) {
    auto c = make(withTooltip());
    redraw(*c, {0, 10}, {5, 10});
    // With x from 0 to 10, the last marker sits at 500 − 50 = 450.
    clickAt(*c, 450, 50);   // the last marker, at width - h
    ASSERT_TRUE(c->tooltipText);
    const auto& b = *c->tooltipTextBounds;
    const double w = b[2] - b[0];
    // The text width w does not fit between 450 and the right edge, so the tooltip flips to the
    // left side.
    ASSERT_GE(450, 500 - w);
    auto box = coords(*c, *c->tooltipRectangle);
    // The box spans from 4 pixels beyond the text's left end to 4 right of the marker, and the
    // text starts at 450 − w.
    EXPECT_DOUBLE_EQ(box[0], 450 - 4 - w);
    EXPECT_DOUBLE_EQ(box[2], 454);
    EXPECT_DOUBLE_EQ(coords(*c, *c->tooltipText)[0], 450 - w);
}

TEST_F(ChartTest, ArrowKeysWalkFromMarkerToMarkerWithoutWrapping) {
    auto c = make(withTooltip());
    redraw(*c, {0, 1, 2}, {1, 2, 3});
    // Without a tooltip the arrows do nothing.
    c->gotoNextMarker();
    EXPECT_FALSE(c->tooltipText);

    // 99 is never a valid index, so the check after the block shows the lambda ran.
    std::size_t afterKeys = 99;
    whileFocused([&] {
        clickAt(*c, c->markersXY[0].first, c->markersXY[0].second);   // the click takes the focus
        focusOn(c->drawingArea);
        // Left on the first marker stays at 0, since there is no wrap. Then three Rights move to 1
        // and 2 and stay at 2.
        tk::call({"event", "generate", c->drawingArea, "<KeyPress-Left>"});
        tk::call({"event", "generate", c->drawingArea, "<KeyPress-Right>"});
        tk::call({"event", "generate", c->drawingArea, "<KeyPress-Right>"});
        tk::call({"event", "generate", c->drawingArea, "<KeyPress-Right>"});
        tk::update();
        afterKeys = c->toolTipMarkerInd;
    });
    EXPECT_EQ(afterKeys, 2u);
    EXPECT_EQ(c->toolTipX, c->markersXY[2].first);
    EXPECT_EQ(cget(*c, *c->tooltipText, "-text"), " ( X=2, Y=3 ) ");
    // The navigation methods can be called directly, and toolTipY follows the marker.
    c->gotoPrevMarker();
    EXPECT_EQ(c->toolTipMarkerInd, 1u);
    EXPECT_EQ(c->toolTipY, c->markersXY[1].second);

    // A click on an empty spot removes the tooltip; the arrows then do nothing.
    clickAt(*c, 300, 300);
    EXPECT_FALSE(c->tooltipText);
    c->gotoPrevMarker();
    EXPECT_FALSE(c->tooltipText);
    // After the tooltip is gone, arrows leave the index where it was.
    EXPECT_EQ(c->toolTipMarkerInd, 1u);
}

TEST_F(ChartTest, WithoutTooltipOrMarkersTheCanvasHasNoBindings) {
    chartDictionary noTip = withTooltip();
    noTip.withToolTip = false;
    chartDictionary noMarkers = withTooltip();
    noMarkers.withMarkers = CHART_MARKERTYPE_NONE;
    for (const auto& d : {noTip, noMarkers}) {
        auto c = make(d);
        redraw(*c, {0, 1}, {1, 2});
        EXPECT_EQ(tk::call({"bind", c->drawingArea}), "");
        // Without markers markersXY may be empty, so 0 is used; drawToolTip must still draw
        // nothing.
        c->drawToolTip(c->markersXY.empty() ? 0 : c->markersXY[0].first, 0);
        EXPECT_FALSE(c->tooltipText);
        // Cancelling when nothing is shown is called to check it is harmless.
        c->cancelToolTip();
    }
}

} // namespace
