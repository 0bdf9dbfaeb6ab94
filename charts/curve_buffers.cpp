#include "charts/curve_buffers.hpp"

axion::tracked_mutex axion_ChartsLock;
axion_CurveBuffers axion_Curves;

namespace {
using Guard = std::lock_guard<axion::tracked_mutex>;
}

void axion_CurveBuffers::reset() {
    Guard lk(axion_ChartsLock);
    TTChartsData_.clear();
    TAChartsData_.clear();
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

std::size_t axion_CurveBuffers::append(axion_CurvePair tt, axion_CurvePair ta, std::string printString) {
    std::size_t k;
    std::function<void()> listener;
    {
        Guard lk(axion_ChartsLock);
        TTChartsData_.push_back(std::move(tt));
        TAChartsData_.push_back(std::move(ta));
        printStrings_.push_back(std::move(printString));
        k = TTChartsData_.size() - 1;
        chartInd_ = k;
        listener = listener_;
    }
    if (listener) listener();
    return k;
}

std::size_t axion_CurveBuffers::size() const {
    Guard lk(axion_ChartsLock);
    return TTChartsData_.size();
}

std::size_t axion_CurveBuffers::chartInd() const {
    Guard lk(axion_ChartsLock);
    return chartInd_;
}

axion_CurveEntry axion_CurveBuffers::copy(std::size_t i) const {
    return {i, TTChartsData_[i], TAChartsData_[i], printStrings_[i]};
}

std::optional<axion_CurveEntry> axion_CurveBuffers::entry(std::size_t i) const {
    Guard lk(axion_ChartsLock);
    if (i >= TTChartsData_.size()) return std::nullopt;
    return copy(i);
}

std::optional<axion_CurveEntry> axion_CurveBuffers::shown() const {
    Guard lk(axion_ChartsLock);
    if (chartInd_ >= TTChartsData_.size()) return std::nullopt;
    return copy(chartInd_);
}

std::optional<axion_CurveEntry> axion_CurveBuffers::showNewest() {
    Guard lk(axion_ChartsLock);
    if (TTChartsData_.empty()) return std::nullopt;
    chartInd_ = TTChartsData_.size() - 1;
    return copy(chartInd_);
}

std::optional<axion_CurveEntry> axion_CurveBuffers::step(int direction) {
    Guard lk(axion_ChartsLock);
    const std::size_t n = TTChartsData_.size();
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
    for (std::size_t i = first; i < TTChartsData_.size(); ++i) out.push_back(copy(i));
    return out;
}

void axion_CurveBuffers::setListener(std::function<void()> listener) {
    Guard lk(axion_ChartsLock);
    listener_ = std::move(listener);
}
