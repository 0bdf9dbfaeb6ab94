/*
 * Draws a line chart on a Tk canvas. The constructor resolves each option against a default,
 * builds the frames, the optional legend and the canvas, and draws both axes with their ticks,
 * tick values and labels. Data sit in xValues and yValues; plotChart scales each pair against its
 * axis's largest value, joins neighbouring points and can add markers, whose centres go to
 * markersXY. Each canvas item id is kept in a list or optional so clearChart can delete it, after
 * which drawAxes and plotChart can draw anew. With markers and tooltips on, a click shows the
 * values of the marker under the pointer, and the Left and Right keys move between markers.
 */
#include "charts/chart.hpp"

#include "foundation/common_gui.hpp"
#include "foundation/utility.hpp"

#include <iostream>
#include <stdexcept>

namespace {

// The largest of a non-empty list; a value that is no number throws axion::ValueError.
const axion::Value& largest(const ChartValues& values) {
    // Only a strictly greater value replaces best, so among equal values the first wins; the
    // returned reference points into values.
    const axion::Value* best = &values.front();
    double bestVal = best->as_double();
    for (const auto& v : values) {
        double d = v.as_double();
        if (d > bestVal) {
            best = &v;
            bestVal = d;
        }
    }
    return *best;
}

// Pixels between a y value's right end and the left end of its tick mark.
constexpr double kYValueGap = 2;

// The chart's texts are in the tool's own family, at the size the tick values were laid out for:
// five-figure values (68.75) fit left of a y axis 40 pixels from the edge. The display's default
// family is a wider face on which they would not.
constexpr const char kChartFont[] = "Calibri 9";

// Splits a Tk list result and parses each word with std::stod, so a non-numeric word throws; here
// it reads bbox output, four coordinates.
std::vector<double> numbers(const tk::Obj& o) {
    std::vector<double> out;
    for (const auto& s : o.list()) out.push_back(std::stod(s));
    return out;
}

} // namespace

// Each option missing from the dictionary takes a fixed default, for example a 500 by 500 canvas
// with 50-pixel margins and one tick interval per axis; values, xVals and yVals are read only when
// blank is false.
Chart::Chart(const std::string& parent, const chartDictionary& d, const ChartPoints* values, const ChartValues* xVals,
             const ChartValues* yVals) {
    parentFrame = parent;
    bg = d.bg.value_or(brenloWhite);
    height = d.height.value_or(500);
    width = d.width.value_or(500);
    xTicksNumber = d.xTicks.value_or(1);
    yTicksNumber = d.yTicks.value_or(1);
    xLabelTxt = d.xLabelTxt.value_or("xLabel");
    yLabelTxt = d.yLabelTxt.value_or("yLabel");
    xAxisVerticalMargin = d.xAxisVerticalMargin.value_or(50);
    yAxisHorizontalMargin = d.yAxisHorizontalMargin.value_or(50);
    axesColors = d.axesColors.value_or(brenloBlue);
    lineColor = d.lineColor.value_or(brenloRed);
    withMarkers = d.withMarkers.value_or(CHART_MARKERTYPE_NONE);
    markersColor = d.markersColor.value_or(brenloRed);
    blank = d.blank.value_or(true);
    withLegend = d.withLegend.value_or(false);
    withToolTip = d.withToolTip.value_or(false);
    // The tooltip and grid colours default to the already resolved marker and axes colours, so
    // these lines must come after those.
    tooltipColor = d.toolTipColor.value_or(markersColor);
    withGrid = d.withGrid.value_or(false);
    gridColor = d.gridColor.value_or(axesColors);

    // Values load before drawBlank so its axes label their ticks from the data; with no data the
    // labels run from 0 to the tick count.
    if (!blank) setValues(values, xVals, yVals);
    drawBlank(parent);

    if (withMarkers != CHART_MARKERTYPE_NONE && withToolTip) {
        clickCmd_ = tk::make_void_command(
            [this](const std::vector<std::string>& w) {
                drawToolTip(w.size() > 0 ? std::stod(w[0]) : 0, w.size() > 1 ? std::stod(w[1]) : 0);
            },
            "chartclick");
        nextCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { gotoNextMarker(); }, "chartnext");
        prevCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { gotoPrevMarker(); }, "chartprev");
        // Tk replaces %x and %y with the click's window coordinates, which reach the lambda as its
        // two words; a missing word counts as 0.
        tk::call({"bind", drawingArea, "<ButtonPress-1>", clickCmd_.name() + " %x %y"});
        // Key bindings fire only while the canvas has focus, which drawToolTip gives it on every
        // click.
        tk::call({"bind", drawingArea, "<Right>", nextCmd_.name()});
        tk::call({"bind", drawingArea, "<Left>", prevCmd_.name()});
    }
}

void Chart::drawBlank(const std::string& parent) {
    // The container takes row 0, column 0 of the parent's grid; inside it the y-label, chart and
    // x-label frames take columns 0, 1 and 2, the x-label frame one row lower.
    containerFrame = tk::child_path(parent, "chart");
    tk::call({"frame", containerFrame, "-bg", brenloWhite});
    tk::call({"grid", containerFrame, "-column", 0, "-row", 0, "-sticky", "nsew", "-padx", 10, "-pady", 10});
    yLabelFrame = containerFrame + ".yLabelFrame";
    tk::call({"frame", yLabelFrame, "-bg", brenloWhite});
    tk::call({"grid", yLabelFrame, "-column", 0, "-row", 0, "-sticky", "nw", "-padx", 5});
    chartFrame = containerFrame + ".chartFrame";
    tk::call({"frame", chartFrame, "-bg", brenloWhite});
    tk::call({"grid", chartFrame, "-column", 1, "-row", 0});
    xLabelFrame = containerFrame + ".xLabelFrame";
    tk::call({"frame", xLabelFrame, "-bg", brenloWhite});
    tk::call({"grid", xLabelFrame, "-column", 2, "-row", 1, "-sticky", "es", "-pady", 5});

    // Both holders are created whether or not a legend is shown; only with withLegend are labels
    // tied to them.
    legend_XLabelVar = tk::Holder::create();
    legend_YLabelVar = tk::Holder::create();
    if (withLegend) {
        legendFrame = containerFrame + ".legendFrame";
        tk::call({"ttk::labelframe", legendFrame, "-text", "LEGEND", "-borderwidth", 2, "-padding", 5});
        tk::call({"grid", legendFrame, "-column", 3, "-row", 0, "-padx", 10, "-sticky", "en"});
        legend_XLabel = legendFrame + ".xLabel";
        legend_YLabel = legendFrame + ".yLabel";
        // Each label shows its holder through -textvariable, so setting the holder, as just below,
        // changes the legend text.
        for (const auto& [w, var, row] : {std::tuple{legend_XLabel, legend_XLabelVar, 0},
                                          std::tuple{legend_YLabel, legend_YLabelVar, 1}}) {
            tk::call({"label", w, "-textvariable", var->name(), "-bg", brenloWhite, "-fg", brenloBlue, "-anchor",
                      "w"});
            tk::call({"grid", w, "-column", 0, "-row", row, "-sticky", "nsew"});
        }
        legend_XLabelVar->set(xLabelTxt);
        legend_YLabelVar->set(yLabelTxt);
    }

    drawingArea = chartFrame + ".drawingArea";
    // Every coordinate drawn later is in this canvas's space, where y grows downward.
    tk::call({"canvas", drawingArea, "-width", width, "-height", height, "-bg", bg, "-highlightcolor", "gainsboro"});
    tk::call({"grid", drawingArea, "-column", 0, "-row", 0, "-sticky", "nsew"});

    drawAxis(CHART_AXIS_X);
    drawAxis(CHART_AXIS_Y);
}

// Prefixes the canvas path and "create" and returns the new item's integer id, which callers keep
// so the item can be deleted later.
long long Chart::create(const tk::Args& words) {
    tk::Args full{drawingArea, "create"};
    full.insert(full.end(), words.begin(), words.end());
    return tk::eval(full).as_int();
}

// ---------------------------------------------------------------------------------------------
// Redraw sequence

void Chart::clearChart() {
    // Deletes every recorded item and empties each list so the next drawing starts on a bare
    // canvas; xTicks and yTicks hold positions, not items, and drawTicks resets them.
    clearChartElements(markers);
    markers.clear();
    markersXY.clear();
    for (auto* list : {&xTicksLines, &xTicksValues, &yTicksLines, &yTicksValues, &lines}) {
        clearChartElements(*list);
        list->clear();
    }
    deleteChartLabels();
    // Resetting after deleteChartLabels keeps a second clearChart from deleting the same ids
    // again.
    yLabel.reset();
    xLabel.reset();
    cancelToolTip();
    if (withGrid) {
        // The vertical lines of every earlier drawing stay listed; deleting them by their tag
        // keeps a redraw's cost from growing with the number of redraws before it.
        tk::call({drawingArea, "delete", "gridLinesX"});
        tk::call({drawingArea, "delete", "gridLinesY"});
    }
}

// Only stores the texts; they appear when drawAxisLabel next runs, for example through drawAxes
// after clearChart.
void Chart::setChartLabels(const std::string& labelX, const std::string& labelY) {
    xLabelTxt = labelX;
    yLabelTxt = labelY;
}

// Points are appended to the current values, while separate lists replace them; with neither
// given, or only one of xVals and yVals, nothing changes.
void Chart::setValues(const ChartPoints* values, const ChartValues* xVals, const ChartValues* yVals) {
    if (values) {
        for (const auto& [x, y] : *values) {
            xValues.push_back(x);
            yValues.push_back(y);
        }
    } else if (xVals && yVals) {
        setAxisValues(CHART_AXIS_X, *xVals);
        setAxisValues(CHART_AXIS_Y, *yVals);
    }
}

void Chart::drawAxes() {
    drawAxis(CHART_AXIS_X);
    drawAxis(CHART_AXIS_Y);
}

// Does nothing while either list is empty. Each x is scaled against the largest x and shifted
// right by the y-axis margin; each y is scaled against the largest y and mirrored so larger values
// sit higher.
void Chart::plotChart() {
    if (xValues.empty() || yValues.empty()) return;
    const axion::Value& mx = largest(xValues);
    const axion::Value& my = largest(yValues);
    const double h = yAxisHorizontalMargin;
    auto point = [&](std::size_t k) {
        // A y list shorter than the x list ends the plot here, with what was drawn so far kept.
        const axion::Value& y = yValues.at(k);
        // Example with width and height 500 and margins 50: both axis lengths are 400; x 5 with x
        // max 10 gives 5*400/10 + 50 = 250, and y 10 with y max 20 gives 200, mirrored to 450 -
        // 200 = 250.
        return std::pair{getPixels(xValues[k], mx, xAxisDim) + h, mirrorYPixel(getPixels(y, my, yAxisDim))};
    };
    const std::size_t n = xValues.size();
    for (std::size_t k = 0; k < n; ++k) {
        auto [px, py] = point(k);
        // n points give n - 1 segments; each segment's far point is computed again on the next
        // pass.
        if (k + 1 < n) {
            auto [nx, ny] = point(k + 1);
            lines.push_back(create({"line", px, py, nx, ny, "-width", 1, "-fill", lineColor}));
        }
        // Markers are drawn after the segment so they sit on top; any other marker type draws
        // none.
        if (withMarkers == CHART_MARKERTYPE_CIRCLE || withMarkers == CHART_MARKERTYPE_CROSS)
            drawMarker(px, py, withMarkers, markersColor);
    }
}

// ---------------------------------------------------------------------------------------------
// Axes, ticks, labels, markers

void Chart::drawAxis(int axis) {
    // The x axis is drawn from the y-axis margin to the right edge, but its scaled length leaves a
    // margin on both sides: width 500 and margin 50 give 400. The y axis runs from the x axis to
    // the top edge, with a scaled length of height minus twice the vertical margin.
    const double h = yAxisHorizontalMargin, v = xAxisVerticalMargin;
    if (axis == CHART_AXIS_X) {
        xAxisDim = width - 2 * h;
        xAxis = create({"line", h, height - v, width, height - v, "-fill", axesColors});
        drawTicks(CHART_AXIS_X, xTicksNumber);
        drawTickValues(CHART_AXIS_X, xValues);
        // Ticks come first because drawTickValues reads the positions drawTicks has just stored.
        drawAxisLabel(CHART_AXIS_X);
    } else if (axis == CHART_AXIS_Y) {
        yAxisDim = height - 2 * v;
        yAxis = create({"line", h, height - v, h, 0, "-fill", axesColors});
        drawTicks(CHART_AXIS_Y, yTicksNumber);
        drawTickValues(CHART_AXIS_Y, yValues);
        drawAxisLabel(CHART_AXIS_Y);
    }
}

// Places nTicks + 1 ticks evenly over the axis's scaled length, including one at the origin, each
// a stroke CHART_TICK_DIM long centred on the axis.
void Chart::drawTicks(int axis, int nTicks) {
    const double x0 = yAxisHorizontalMargin, y0 = height - xAxisVerticalMargin;
    const double half = CHART_TICK_DIM / 2.0;
    xTicks.clear();
    yTicks.clear();
    gridLinesX.clear();
    if (axis != CHART_AXIS_X && axis != CHART_AXIS_Y) return;
    // Zero intervals would divide by zero; the position lists are already empty when this throws.
    if (nTicks <= 0) throw std::invalid_argument("a chart axis needs at least one tick interval");
    if (axis == CHART_AXIS_X) {
        // Example: an axis length of 400 with 4 intervals gives a step of 100, so ticks sit at x
        // 50, 150, 250, 350 and 450.
        const double step = xAxisDim / nTicks;
        for (int i = 0; i <= nTicks; ++i) {
            const double xi = x0 + step * i;
            xTicks.push_back({xi, y0 - half, ""});
            xTicksLines.push_back(create({"line", xi, y0 - half, xi, y0 + half, "-fill", axesColors}));
            // Vertical grid lines run from the axis to mirrorYPixel(height), which is y =
            // -xAxisVerticalMargin above the top edge, and carry the tag that clearChart deletes
            // them by.
            if (withGrid)
                gridLinesY.push_back(
                    create({"line", xi, y0, xi, mirrorYPixel(height), "-fill", gridColor, "-tags", "gridLinesY"}));
        }
    } else {
        const double step = yAxisDim / nTicks;
        for (int i = 0; i <= nTicks; ++i) {
            const double yi = y0 - step * i;
            yTicks.push_back({x0 - half, yi, ""});
            yTicksLines.push_back(create({"line", x0 - half, yi, x0 + half, yi, "-fill", axesColors}));
            if (withGrid)
                gridLinesX.push_back(create({"line", x0, yi, width, yi, "-fill", gridColor, "-tags", "gridLinesX"}));
        }
    }
}

// Rounds to two decimals through utility_approx_float before formatting, so 10/3 is shown from
// 3.33.
std::string Chart::tickText(double t) {
    return axion::format_shortest(utility_approx_float(t, 2, UTILITY_APPROX_ROUND));
}

void Chart::drawTickValues(int axis, const ChartValues& values) {
    if (axis != CHART_AXIS_X && axis != CHART_AXIS_Y) return;
    const bool isX = axis == CHART_AXIS_X;
    const int n = isX ? xTicksNumber : yTicksNumber;
    const ChartValues& own = isX ? xValues : yValues;
    // Labels come from the axis's own largest value: a largest y of 20 with 4 intervals reads 0,
    // 5, 10, 15, 20; with no data, m equals n and the labels run from 0 to the tick count.
    const double m = own.empty() ? static_cast<double>(n) : largest(own).as_double();
    auto& ticks = isX ? xTicks : yTicks;
    auto& items = isX ? xTicksValues : yTicksValues;
    // Also bounded by ticks.size(), so an axis whose ticks were not laid out gets no values.
    for (int i = 0; i <= n && static_cast<std::size_t>(i) < ticks.size(); ++i) {
        ChartTick& tick = ticks[static_cast<std::size_t>(i)];
        tick.value = tickText(m / n * i);
        if (isX) {
            // The value at the origin starts at the y axis instead of straddling it, so it keeps
            // clear of the y value "0.0" left of the same corner.
            items.push_back(create({"text", tick.x, tick.y + 12, "-anchor", i == 0 ? "w" : "center", "-text",
                                    tick.value, "-fill", axesColors, "-font", kChartFont}));
            continue;
        }
        // A y value ends a little left of its tick mark, however wide it is: the axis never
        // crosses it.
        items.push_back(create({"text", tick.x - kYValueGap, tick.y, "-anchor", "e", "-text", tick.value, "-fill",
                                axesColors, "-font", kChartFont}));
    }
}

// With height 500 and margin 50, the x label hangs from its top-right corner at y 450 - 30 = 420,
// 30 pixels above the x axis; the y label's top-left corner sits just right of the y axis, 5
// pixels from the top.
void Chart::drawAxisLabel(int axis) {
    if (axis == CHART_AXIS_X) {
        xLabel = create({"text", width - 1, mirrorYPixel(5 + xAxisVerticalMargin / 2), "-text", xLabelTxt, "-anchor",
                         "ne", "-fill", axesColors, "-font", kChartFont});
    } else if (axis == CHART_AXIS_Y) {
        yLabel = create({"text", yAxisHorizontalMargin + 1, 5, "-text", yLabelTxt, "-anchor", "nw", "-fill",
                         axesColors, "-font", kChartFont});
    }
}

// A cross takes two items and a circle one, but each marker adds its centre to markersXY only
// once, so markersXY index k is data point k when every point has a marker.
void Chart::drawMarker(double x, double y, int markerType, const std::string& color) {
    const double d = CHART_TICK_DIM;
    if (markerType == CHART_MARKERTYPE_CROSS) {
        markers.push_back(create({"line", x - d, y, x + d, y, "-width", 1, "-fill", color}));
        markers.push_back(create({"line", x, y - d, x, y + d, "-width", 1, "-fill", color}));
        markersXY.emplace_back(x, y);
    } else if (markerType == CHART_MARKERTYPE_CIRCLE) {
        markers.push_back(create({"oval", x - d, y + d, x + d, y - d, "-fill", color}));
        markersXY.emplace_back(x, y);
    }
}

// Scales linearly so maxVal maps to pixelMax: 5 with maximum 10 and 400 pixels gives 200. A zero
// maximum gives 0 rather than dividing, and a non-numeric value is reported to out, or std::cout
// when out is null, and also gives 0.
double Chart::getPixels(const axion::Value& val, const axion::Value& maxVal, double pixelMax, std::ostream* out) {
    try {
        const double m = maxVal.as_double();
        if (m == 0) return 0;
        return val.as_double() * pixelMax / m;
    } catch (const std::exception& e) {
        (out ? *out : std::cout) << e.what() << '\n';
        return 0;
    }
}

// Turns a height above the x axis into a canvas y: with height 500 and margin 50, 0 maps to 450
// and 450 maps to 0.
double Chart::mirrorYPixel(double yVal) const { return (height - xAxisVerticalMargin) - yVal; }

double Chart::mirrorX(double xVal) const { return width - xVal; }

// Replaces the axis's list; any other axis number is ignored.
void Chart::setAxisValues(int axis, const ChartValues& values) {
    if (axis == CHART_AXIS_X)
        xValues = values;
    else if (axis == CHART_AXIS_Y)
        yValues = values;
}

void Chart::clearChartElements(const std::vector<long long>& chartElements) {
    // Deleting an item that is gone already is no error for the canvas.
    for (long long item : chartElements) tk::call({drawingArea, "delete", item});
}

// The optionals stay set here; clearChart resets them.
void Chart::deleteChartLabels() {
    if (xLabel) tk::call({drawingArea, "delete", *xLabel});
    if (yLabel) tk::call({drawingArea, "delete", *yLabel});
}

// ---------------------------------------------------------------------------------------------
// Tooltip and marker navigation

std::string Chart::valueText(const axion::Value& v) {
    // Integers print exactly; other values are rounded to two decimals first, so 1.2345 is shown
    // from 1.23.
    if (v.is_int()) return std::to_string(v.as_int());
    return axion::format_shortest(utility_approx_float(v.as_double(), 2, UTILITY_APPROX_ROUND));
}

std::string Chart::toolTipText(std::size_t i) const {
    // at() throws when i lies past the end of either list.
    return " ( X=" + valueText(xValues.at(i)) + ", Y=" + valueText(yValues.at(i)) + " ) ";
}

void Chart::drawToolTip(double eventX, double eventY) {
    // Focus comes first, even when tooltips are off, so that the arrow-key bindings reach the
    // canvas.
    tk::call({"focus", drawingArea});
    if (withMarkers == CHART_MARKERTYPE_NONE || !withToolTip) return;
    cancelToolTip();
    // canvasx and canvasy turn window coordinates into canvas coordinates, which differ once the
    // canvas has scrolled.
    toolTipX = tk::eval({drawingArea, "canvasx", eventX}).as_double();
    toolTipY = tk::eval({drawingArea, "canvasy", eventY}).as_double();
    for (std::size_t i = 0; i < markersXY.size(); ++i) {
        const auto [mx, my] = markersXY[i];
        // A click counts when it lies within CHART_TICK_DIM of a marker's centre on both axes; the
        // first such marker in drawing order wins, and a click that hits none leaves no tooltip,
        // since the old one was already cancelled.
        if (mx - CHART_TICK_DIM <= toolTipX && toolTipX <= mx + CHART_TICK_DIM && my - CHART_TICK_DIM <= toolTipY &&
            toolTipY <= my + CHART_TICK_DIM) {
            toolTipX = mx;
            toolTipY = my;
            showToolTipAt(i);
            // The arrow-key handlers start from this index.
            toolTipMarkerInd = i;
            drawToolTipMarker();
            return;
        }
    }
}

void Chart::showToolTipAt(std::size_t i) {
    const std::string text = toolTipText(i);
    const double x = toolTipX, y = toolTipY;
    const double m = CHART_TOOLTIP_RECTANGLE_MARGIN;
    // A temporary text item measures the label: its bounding box gives the width and height of the
    // frame, and then it is deleted.
    long long probe = create({"text", x, y, "-anchor", "nw", "-text", text, "-fill", tooltipColor, "-font",
                              "Calibri 13"});
    tooltipTextBounds = numbers(tk::eval({drawingArea, "bbox", probe}));
    tk::call({drawingArea, "delete", probe});
    const auto& b = *tooltipTextBounds;
    const double w = b.at(2) - b.at(0), h = b.at(3) - b.at(1);
    double textX;
    // The box goes right of the point while its width fits inside the canvas, otherwise left of
    // it, and in both cases above the point, clear of it by the margin.
    if (x < width - w) {
        tooltipRectangle = create({"rectangle", x + m, y - h - m, x + m + w, y - m, "-fill", bg, "-outline",
                                   tooltipColor});
        textX = x + m;
    } else {
        tooltipRectangle = create({"rectangle", x - m - w, y - h - m, x + m, y - m, "-fill", bg, "-outline",
                                   tooltipColor});
        textX = x - w;
    }
    tooltipText = create({"text", textX, y - h - m / 2, "-anchor", "nw", "-text", text, "-fill", tooltipColor,
                          "-font", "Calibri 13"});
}

// Redraws the chosen marker in the tooltip colour over the original; the arrow-key handlers treat
// a non-empty toolTipMarker as an open tooltip.
void Chart::drawToolTipMarker() {
    if (!withToolTip) return;
    const double d = CHART_TICK_DIM, x = toolTipX, y = toolTipY;
    if (withMarkers == CHART_MARKERTYPE_CROSS) {
        toolTipMarker = {create({"line", x - d, y, x + d, y, "-width", 1, "-fill", tooltipColor}),
                         create({"line", x, y - d, x, y + d, "-width", 1, "-fill", tooltipColor})};
    } else if (withMarkers == CHART_MARKERTYPE_CIRCLE) {
        toolTipMarker = {create({"oval", x - d, y + d, x + d, y - d, "-fill", tooltipColor})};
    }
}

void Chart::cancelToolTip() {
    // tooltipText marks a shown tooltip, so a second call does nothing.
    if (withMarkers == CHART_MARKERTYPE_NONE || !withToolTip || !tooltipText) return;
    tk::call({drawingArea, "delete", *tooltipText});
    for (long long item : toolTipMarker) tk::call({drawingArea, "delete", item});
    if (tooltipRectangle) tk::call({drawingArea, "delete", *tooltipRectangle});
    tooltipText.reset();
    tooltipRectangle.reset();
    tooltipTextBounds.reset();
    toolTipMarker.clear();
    // Coordinates are zeroed but toolTipMarkerInd is kept; the navigation handlers set all three
    // again.
    toolTipX = 0;
    toolTipY = 0;
}

void Chart::gotoNextMarker() {
    if (toolTipMarker.empty()) return;
    // Both lists are checked: with 5 points, index 4 goes no further, and markersXY has entries
    // only where markers were drawn.
    if (toolTipMarkerInd + 1 >= xValues.size() || toolTipMarkerInd + 1 >= markersXY.size()) return;
    const std::size_t j = toolTipMarkerInd + 1;
    const auto [x, y] = markersXY[j];
    // The centre is read before cancelToolTip zeroes toolTipX and toolTipY; they are set again
    // just after.
    cancelToolTip();
    toolTipMarkerInd = j;
    toolTipX = x;
    toolTipY = y;
    showToolTipAt(j);
    drawToolTipMarker();
}

void Chart::gotoPrevMarker() {
    // Stops at the first marker; at() also checks the index against markersXY.
    if (toolTipMarker.empty() || toolTipMarkerInd == 0) return;
    const std::size_t j = toolTipMarkerInd - 1;
    const auto [x, y] = markersXY.at(j);
    cancelToolTip();
    toolTipMarkerInd = j;
    toolTipX = x;
    toolTipY = y;
    showToolTipAt(j);
    drawToolTipMarker();
}
