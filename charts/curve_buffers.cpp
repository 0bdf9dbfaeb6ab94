#include "charts/curve_buffers.hpp"

axion::tracked_mutex axion_ChartsLock;
axion_CurveBuffers axion_Curves;

namespace {
using Guard = std::lock_guard<axion::tracked_mutex>;

std::vector<axion::Value> xValues(const std::vector<double>& xs) {
    std::vector<axion::Value> out;
    out.reserve(xs.size());
    for (double x : xs) {
        const auto whole = static_cast<long long>(x);
        if (static_cast<double>(whole) == x)
            out.emplace_back(whole);
        else
            out.emplace_back(x);
    }
    return out;
}

std::vector<axion::Value> torqueValues(const std::vector<double>& ts, bool wholeStart) {
    std::vector<axion::Value> out;
    out.reserve(ts.size());
    for (std::size_t i = 0; i < ts.size(); ++i) {
        if (i == 0 && wholeStart)
            out.emplace_back(static_cast<long long>(ts[0]));
        else
            out.emplace_back(ts[i]);
    }
    return out;
}

std::vector<double> doubles(const std::vector<axion::Value>& vs) {
    std::vector<double> out;
    out.reserve(vs.size());
    for (const auto& v : vs) out.push_back(v.as_double());
    return out;
}

bool wholeZero(const std::vector<axion::Value>& vs) { return !vs.empty() && vs[0].is_int() && vs[0].as_double() == 0; }
} // namespace

axion_CurvePair axion_TTPairOf(const charts_ResultCurves& c) {
    return {xValues(c.times), torqueValues(c.ttTorques, c.wholeStartTorque)};
}

axion_CurvePair axion_TAPairOf(const charts_ResultCurves& c) {
    return {xValues(c.angles), torqueValues(c.taTorques, c.wholeStartTorque)};
}

charts_ResultCurves axion_ResultCurvesOf(const axion_CurvePair& tt, const axion_CurvePair& ta) {
    charts_ResultCurves c;
    c.times = doubles(tt.x);
    c.ttTorques = doubles(tt.torques);
    c.angles = doubles(ta.x);
    c.taTorques = doubles(ta.torques);
    c.wholeStartTorque = wholeZero(tt.torques) && wholeZero(ta.torques);
    return c;
}

void axion_CurveBuffers::reset() {
    Guard lk(axion_ChartsLock);
    curves_.clear();
    printStrings_.clear();
    chartInd_ = 0;
}

void axion_CurveBuffers::setUnits(int unitCode, std::string torqueLabel) {
    Guard lk(axion_ChartsLock);
    unitCode_ = unitCode;
    torqueLabel_ = std::move(torqueLabel);
}

int axion_CurveBuffers::unitCode() const {
    Guard lk(axion_ChartsLock);
    return unitCode_;
}

std::string axion_CurveBuffers::torqueLabel() const {
    Guard lk(axion_ChartsLock);
    return torqueLabel_;
}

std::size_t axion_CurveBuffers::append(const axion_CurvePair& tt, const axion_CurvePair& ta, std::string printString) {
    return append(axion_ResultCurvesOf(tt, ta), std::move(printString));
}

void axion_CurveBuffers::readGraphs(const std::function<void(const charts_GraphsView&)>& read) const {
    Guard lk(axion_ChartsLock);
    read(charts_GraphsView{curves_, printStrings_, torqueLabel_});
}

std::size_t axion_CurveBuffers::append(charts_ResultCurves curves, std::string printString) {
    std::size_t k;
    std::function<void()> listener;
    {
        Guard lk(axion_ChartsLock);
        curves_.push_back(std::move(curves));
        printStrings_.push_back(std::move(printString));
        k = curves_.size() - 1;
        chartInd_ = k;
        listener = listener_;
    }
    if (listener) listener();
    return k;
}

std::size_t axion_CurveBuffers::size() const {
    Guard lk(axion_ChartsLock);
    return curves_.size();
}

std::size_t axion_CurveBuffers::chartInd() const {
    Guard lk(axion_ChartsLock);
    return chartInd_;
}

axion_CurveEntry axion_CurveBuffers::copy(std::size_t i) const {
    return {i, axion_TTPairOf(curves_[i]), axion_TAPairOf(curves_[i]), printStrings_[i]};
}

std::optional<axion_CurveEntry> axion_CurveBuffers::entry(std::size_t i) const {
    Guard lk(axion_ChartsLock);
    if (i >= curves_.size()) return std::nullopt;
    return copy(i);
}

std::optional<axion_CurveEntry> axion_CurveBuffers::shown() const {
    Guard lk(axion_ChartsLock);
    if (chartInd_ >= curves_.size()) return std::nullopt;
    return copy(chartInd_);
}

std::optional<axion_CurveEntry> axion_CurveBuffers::showNewest() {
    Guard lk(axion_ChartsLock);
    if (curves_.empty()) return std::nullopt;
    chartInd_ = curves_.size() - 1;
    return copy(chartInd_);
}

std::optional<axion_CurveEntry> axion_CurveBuffers::step(int direction) {
    Guard lk(axion_ChartsLock);
    const std::size_t n = curves_.size();
    if (direction < 0 && chartInd_ > 0 && chartInd_ < n) {
        --chartInd_;
        return copy(chartInd_);
    }
    if (direction > 0 && chartInd_ + 1 < n) {
        ++chartInd_;
        return copy(chartInd_);
    }
    return std::nullopt;
}

std::vector<axion_CurveEntry> axion_CurveBuffers::from(std::size_t first) const {
    Guard lk(axion_ChartsLock);
    std::vector<axion_CurveEntry> out;
    for (std::size_t i = first; i < curves_.size(); ++i) out.push_back(copy(i));
    return out;
}

void axion_CurveBuffers::setListener(std::function<void()> listener) {
    Guard lk(axion_ChartsLock);
    listener_ = std::move(listener);
}
