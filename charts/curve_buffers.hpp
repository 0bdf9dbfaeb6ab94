// The curve buffers: per result since the terminal opened, its torque-time and torque-angle
// curves (the time list of a result is the x list of its torque-time pair), its text line, and the
// index of the result the graphs window shows. Needs no Tk.
//
// One representation of a result's curves is stored: charts_ResultCurves, what the graphs CSV
// writes (the curve phase builds it, wholeStartTorque included). The [x, torques] pairs of
// axion::Value that the charts draw are made from it when an entry is copied out.
//
// Everything here is guarded by the curve lock `axion_ChartsLock`, which only this module takes,
// and only for as long as it takes to copy or append: no caller ever holds it, so it is never held
// across a dialog, a file write, a link exchange or a wait on the GUI thread. Readers get copies
// and draw or write after the lock is released. A thread that appends curves never waits for the
// GUI thread: the graphs window learns of them through a listener called after the lock is
// released, which only queues a redraw (gui::post).
#pragma once

#include "charts/result_files.hpp"
#include "foundation/tracked_mutex.hpp"

#include "foundation/value.hpp"

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// [x values, torque values] of one curve: x in whole milliseconds or degrees, torques in the
// controller's unit (a whole 0 where the curve was given its start point in cN.m).
struct axion_CurvePair {
    std::vector<axion::Value> x;
    std::vector<axion::Value> torques;
};

// One result's curves as the graphs window and the graphs file read them.
struct axion_CurveEntry {
    std::size_t index = 0;     // position among the results since the terminal opened, from 0
    axion_CurvePair TT;        // [times in ms, torques]
    axion_CurvePair TA;        // [angles in degrees, torques]
    std::string printString;   // the result's text line, as the log shows it
};

// The curve lock: plain, not re-entrant.
extern axion::tracked_mutex axion_ChartsLock;

class axion_CurveBuffers {
public:
    // Empties every list (the terminal opens): the shown index goes back to 0; the torque unit
    // and its label are kept until the polling thread sets them.
    void reset();

    // [torque unit code, torque axis label] of the controller, set when polling starts.
    void setUnits(int unitCode, std::string torqueLabel);
    int unitCode() const;
    std::string torqueLabel() const;

    // Appends one new result's curves (the polling thread's curve phase; a result without curves
    // appends empty lists, so entry k stays the k-th result) and makes it the shown one; then,
    // with the lock released, tells the listener. Returns the new result's index.
    std::size_t append(charts_ResultCurves curves, std::string printString);
    // The same from drawn pairs (x whole numbers, torques; a whole 0 as first torque marks the
    // start point of a cN.m curve).
    std::size_t append(const axion_CurvePair& tt, const axion_CurvePair& ta, std::string printString);

    // Runs `read` under the lock with every result's curves and text line and the torque axis
    // label, for the graphs CSV; `read` only builds text (no lock, no GUI wait, no file).
    void readGraphs(const std::function<void(const charts_GraphsView&)>& read) const;

    std::size_t size() const;
    std::size_t chartInd() const;

    // A copy of result i; none when there is no such result.
    std::optional<axion_CurveEntry> entry(std::size_t i) const;
    // A copy of the shown result; none while there is no result.
    std::optional<axion_CurveEntry> shown() const;
    // Makes the newest result the shown one and returns a copy of it; none while there is none.
    std::optional<axion_CurveEntry> showNewest();
    // PREV (-1) and NEXT (+1): moves the shown index by one within the results and returns a copy
    // of the result it moved to; none (and nothing moved) at either end.
    std::optional<axion_CurveEntry> step(int direction);
    // Copies of the results from `first` to the newest (empty when `first` is past the newest).
    std::vector<axion_CurveEntry> from(std::size_t first) const;

    // Called after every append, outside the lock, on the appending thread. It must not wait for
    // the GUI thread either (queue with gui::post).
    void setListener(std::function<void()> listener);

private:
    std::vector<charts_ResultCurves> curves_;   // axion_TTChartsData, axion_TAChartsData, axion_TimeValues
    std::vector<std::string> printStrings_;
    std::size_t chartInd_ = 0;
    int unitCode_ = 0;
    std::string torqueLabel_;
    std::function<void()> listener_;
    axion_CurveEntry copy(std::size_t i) const;
};

// The drawn pairs of stored curves, and back: the one place the two forms meet.
axion_CurvePair axion_TTPairOf(const charts_ResultCurves& c);
axion_CurvePair axion_TAPairOf(const charts_ResultCurves& c);
charts_ResultCurves axion_ResultCurvesOf(const axion_CurvePair& tt, const axion_CurvePair& ta);

// The buffers of the process.
extern axion_CurveBuffers axion_Curves;
