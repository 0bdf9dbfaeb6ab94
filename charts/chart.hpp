// The line chart: a canvas with two linear axes starting at 0, evenly spaced ticks with their
// values, an optional grid, two axis labels, an optional legend, and one curve drawn as a chain of
// segments through the samples with optional circle or cross markers. On a chart with markers and
// the tooltip option, a click on a marker shows its values and the arrow keys walk from marker to
// marker.
//
// Samples are numbers (axion::Value): a whole number shows without a decimal point in the
// tooltip, a fractional one with at least one decimal.
//
// Threads: a chart lives on the GUI thread and nowhere else. A worker that wants a chart redrawn
// hands the data to the GUI thread (gui::post); nothing here takes a lock, so a redraw and the
// tooltip handlers can never overlap.
#pragma once

#include "foundation/value.hpp"
#include "toolkit/tk/holder.hpp"
#include "toolkit/tk/tk.hpp"

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr int CHART_AXIS_X = 0;
inline constexpr int CHART_AXIS_Y = 1;
// Length of a tick mark (half on each side of the axis), half the width of a marker and the
// tooltip's hit tolerance, in pixels.
inline constexpr int CHART_TICK_DIM = 4;
inline constexpr int CHART_TICK_XPOS_IND = 0;
inline constexpr int CHART_TICK_YPOS_IND = 1;
inline constexpr int CHART_TICK_VAL_IND = 2;
inline constexpr int CHART_MARKERTYPE_NONE = 0;
inline constexpr int CHART_MARKERTYPE_CIRCLE = 1;
inline constexpr int CHART_MARKERTYPE_CROSS = 2;
inline constexpr int CHART_TOOLTIP_RECTANGLE_MARGIN = 4;

// The chart's options. An option left empty takes its default; the two defaults that refer to
// other options (tooltip and grid colours) see those options resolved.
struct chartDictionary {
    std::optional<std::string> bg;                     // brenloWhite
    std::optional<int> height;                         // 500
    std::optional<int> width;                          // 500
    std::optional<int> xTicks;                         // 1 tick interval
    std::optional<int> yTicks;                         // 1
    std::optional<std::string> xLabelTxt;              // "xLabel"
    std::optional<std::string> yLabelTxt;              // "yLabel"
    std::optional<double> xAxisVerticalMargin;         // 50
    std::optional<double> yAxisHorizontalMargin;       // 50
    std::optional<std::string> axesColors;             // brenloBlue
    std::optional<std::string> lineColor;              // brenloRed
    std::optional<int> withMarkers;                    // CHART_MARKERTYPE_NONE
    std::optional<std::string> markersColor;           // brenloRed
    std::optional<bool> blank;                         // true
    std::optional<bool> withLegend;                    // false
    std::optional<bool> withToolTip;                   // false
    std::optional<std::string> toolTipColor;           // the resolved markersColor
    std::optional<bool> withGrid;                      // false
    std::optional<std::string> gridColor;              // the resolved axesColors
};

using ChartValues = std::vector<axion::Value>;
using ChartPoints = std::vector<std::pair<axion::Value, axion::Value>>;

// One tick: its x and y pixel and its value text ("" until the values are drawn).
struct ChartTick {
    double x = 0;
    double y = 0;
    std::string value;
};

// A canvas item; none while absent.
using ChartItem = std::optional<long long>;

class Chart {
public:
    // Builds the chart in `parentFrame` and draws its empty axes. The values are loaded before
    // the axes are drawn only when the option `blank` is false. Draws no curve.
    Chart(const std::string& parentFrame, const chartDictionary& dictionary, const ChartPoints* values = nullptr,
          const ChartValues* xValues = nullptr, const ChartValues* yValues = nullptr);
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;

    // A redraw, in this order: clearChart, setChartLabels, setValues, drawAxes, plotChart.
    void clearChart();
    void setChartLabels(const std::string& labelX, const std::string& labelY);
    // Pairs given: appended to the values. Otherwise both lists given: they become the values.
    // Otherwise nothing.
    void setValues(const ChartPoints* values = nullptr, const ChartValues* xValues = nullptr,
                   const ChartValues* yValues = nullptr);
    void drawAxes();
    void plotChart();

    void drawAxis(int axis);
    void drawTicks(int axis, int nTicks);
    void drawTickValues(int axis, const ChartValues& values);
    void drawAxisLabel(int axis);
    void drawMarker(double x, double y, int markerType, const std::string& color);
    // val * pixelMax / maxVal; 0 when maxVal is 0, or, with its reason written as one line to
    // `out`, when either is no number.
    static double getPixels(const axion::Value& val, const axion::Value& maxVal, double pixelMax,
                            std::ostream* out = nullptr);
    double mirrorYPixel(double yVal) const;
    double mirrorX(double xVal) const;
    void setAxisValues(int axis, const ChartValues& values);
    void clearChartElements(const std::vector<long long>& chartElements);
    void deleteChartLabels();

    // Tooltip and marker navigation (GUI thread, bound to the canvas).
    void drawToolTip(double eventX, double eventY);
    void gotoNextMarker();
    void gotoPrevMarker();
    void cancelToolTip();
    void drawToolTipMarker();
    // " ( X=12.5, Y=35.46 ) " for sample i.
    std::string toolTipText(std::size_t i) const;

    // Tick values as the axes show them: t rounded to two decimals, shortest text, with a point.
    static std::string tickText(double t);
    // A sample's value as the tooltip shows it.
    static std::string valueText(const axion::Value& v);

    // --- resolved options ---
    std::string bg;
    int height, width;
    int xTicksNumber, yTicksNumber;
    std::string xLabelTxt, yLabelTxt;
    double xAxisVerticalMargin, yAxisHorizontalMargin;
    std::string axesColors, lineColor;
    int withMarkers;
    std::string markersColor;
    bool blank, withLegend, withToolTip;
    std::string tooltipColor;
    bool withGrid;
    std::string gridColor;

    // --- widgets ---
    std::string parentFrame;
    std::string containerFrame, yLabelFrame, chartFrame, xLabelFrame;
    tk::HolderPtr legend_XLabelVar, legend_YLabelVar;
    std::string legendFrame, legend_XLabel, legend_YLabel;
    std::string drawingArea;

    // --- drawing state ---
    double xAxisDim = 0, yAxisDim = 0;
    ChartItem xAxis, yAxis;
    std::vector<ChartTick> xTicks, yTicks;
    std::vector<long long> xTicksLines, yTicksLines;
    std::vector<long long> xTicksValues, yTicksValues;
    std::vector<long long> gridLinesX;   // horizontal grid lines of the last drawAxes
    std::vector<long long> gridLinesY;   // every vertical grid line ever drawn: clearChart removes them all
    ChartItem xLabel, yLabel;
    ChartValues xValues, yValues;
    std::vector<long long> lines;
    std::vector<long long> markers;
    std::vector<std::pair<double, double>> markersXY;

    // --- tooltip state ---
    std::size_t toolTipMarkerInd = 0;
    std::vector<long long> toolTipMarker;   // empty while none; two items for a cross
    ChartItem tooltipText;
    std::optional<std::vector<double>> tooltipTextBounds;
    ChartItem tooltipRectangle;
    double toolTipX = 0, toolTipY = 0;

private:
    void drawBlank(const std::string& parent);
    void showToolTipAt(std::size_t i);
    long long create(const tk::Args& words);
    tk::Command clickCmd_, nextCmd_, prevCmd_;
};
