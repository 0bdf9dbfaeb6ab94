/*
 * Defines the one sequence store and the locked accessors of a single sequence. Each accessor
 * checks its step index before it takes the sequence's mutex, then reads or writes one field under
 * it. A caller that needs several fields to agree must use values, assign or modify rather than
 * several accessor calls.
 */
#include "sequences/seqs_store.hpp"

#include <stdexcept>
#include <utility>

// constinit forces constant initialisation, so the store exists before any dynamic initialiser in
// the program can reach it.
constinit seqs_SequenceList seqs_Sequences{};

std::size_t seqs_SingleSequence::at(int step) {
    // Checked before any lock is taken, so a bad index such as 16 or -1 throws with the mutex
    // never held and the sequence unchanged.
    if (step < 0 || step >= seqs_StepsNum)
        throw std::out_of_range("sequence step index " + std::to_string(step) + " is not 0 to 15");
    return static_cast<std::size_t>(step);
}

seqs_SequenceValues seqs_SingleSequence::values() const {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    return v_;
}

void seqs_SingleSequence::assign(const seqs_SequenceValues& v) {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    v_ = v;
}

std::string seqs_SingleSequence::seqBarCode() const {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    return v_.seqBarCode;
}

void seqs_SingleSequence::setSeqBarCode(std::string text) {
    std::lock_guard<axion::tracked_mutex> lk(m_);
    v_.seqBarCode = std::move(text);
}

int seqs_SingleSequence::prgSeqs(int step) const {
    auto i = at(step);
    std::lock_guard<axion::tracked_mutex> lk(m_);
    return v_.prgSeqs[i];
}

void seqs_SingleSequence::setPrgSeqs(int step, int program) {
    auto i = at(step);
    std::lock_guard<axion::tracked_mutex> lk(m_);
    v_.prgSeqs[i] = program;
}

int seqs_SingleSequence::prgSeqsLinks(int step) const {
    auto i = at(step);
    std::lock_guard<axion::tracked_mutex> lk(m_);
    return v_.prgSeqsLinks[i];
}

void seqs_SingleSequence::setPrgSeqsLinks(int step, int code) {
    auto i = at(step);
    std::lock_guard<axion::tracked_mutex> lk(m_);
    v_.prgSeqsLinks[i] = code;
}

double seqs_SingleSequence::prgSeqsLinkTime(int step) const {
    auto i = at(step);
    std::lock_guard<axion::tracked_mutex> lk(m_);
    return v_.prgSeqsLinkTime[i];
}

void seqs_SingleSequence::setPrgSeqsLinkTime(int step, double tenths) {
    auto i = at(step);
    std::lock_guard<axion::tracked_mutex> lk(m_);
    v_.prgSeqsLinkTime[i] = tenths;
}

bool seqs_SingleSequence::enable(int step) const {
    auto i = at(step);
    std::lock_guard<axion::tracked_mutex> lk(m_);
    return v_.enable[i];
}

void seqs_SingleSequence::setEnable(int step, bool inUse) {
    auto i = at(step);
    std::lock_guard<axion::tracked_mutex> lk(m_);
    v_.enable[i] = inUse;
}
