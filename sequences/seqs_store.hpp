// The sequence store: the controller's eight screw sequences A to H, held for the life of the
// process. Each sequence is a barcode and sixteen steps (program, transition, transition time in
// tenths of a second, step in use).
//
// The store is shared by the GUI thread (the sequence editor) and the transfer workers (upload,
// download, configuration file). Each sequence guards its fields with a mutex of its own, so a
// reader never sees half a barcode or a step list that is being written; `values()` and
// `assign()` move a whole sequence at once. The store checks no ranges: it holds what its
// writers put there (a download may bring a program 70 or a time of 255 tenths).
#pragma once

#include "foundation/tracked_mutex.hpp"

#include <array>
#include <cstddef>
#include <mutex>
#include <string>

inline constexpr int seqs_SeqsNum = 8;     // sequences A to H
inline constexpr int seqs_StepsNum = 16;   // steps of one sequence

// Transition codes: positions of "Time", "Ok" and "Auto" in the transition list.
inline constexpr int seqs_TR_TIME = 0;
inline constexpr int seqs_TR_OK = 1;
inline constexpr int seqs_TR_AUTO = 2;

// The sequence into which the editor's final load at construction writes its cells back.
// Nothing changes it.
inline constexpr int seqs_CurrSeqInd = 0;

// A whole sequence as plain values, with the defaults of a new sequence: empty barcode, step 1
// in use with program 1, steps 2 to 16 out of use with program 0, every transition "Time" (0),
// every time 3 tenths (0.3 s).
struct seqs_SequenceValues {
    std::string seqBarCode;
    std::array<int, seqs_StepsNum> prgSeqs{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::array<int, seqs_StepsNum> prgSeqsLinks{};
    // Tenths of a second: whole numbers from the editor and the defaults, numbers with one
    // decimal after a configuration file was read.
    std::array<double, seqs_StepsNum> prgSeqsLinkTime{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    std::array<bool, seqs_StepsNum> enable{true};

    friend bool operator==(const seqs_SequenceValues&, const seqs_SequenceValues&) = default;
};

// "Single Sequence Element": one sequence of the store. Not copyable: every user reaches the one
// object in the store. Step indexes are 0 to 15 (step 1 to 16); another index throws
// std::out_of_range.
class seqs_SingleSequence {
public:
    constexpr seqs_SingleSequence() = default;
    seqs_SingleSequence(const seqs_SingleSequence&) = delete;
    seqs_SingleSequence& operator=(const seqs_SingleSequence&) = delete;

    // The whole sequence, read or written under one lock.
    seqs_SequenceValues values() const;
    void assign(const seqs_SequenceValues& v);
    // Runs `f` on the sequence's values under the lock (a read-check-write that no other writer
    // can split). `f` must not wait for another thread or the GUI.
    template <class F>
    void modify(F&& f) {
        std::lock_guard<axion::tracked_mutex> lk(m_);
        f(v_);
    }

    std::string seqBarCode() const;
    void setSeqBarCode(std::string text);

    int prgSeqs(int step) const;
    void setPrgSeqs(int step, int program);
    int prgSeqsLinks(int step) const;
    void setPrgSeqsLinks(int step, int code);
    double prgSeqsLinkTime(int step) const;
    void setPrgSeqsLinkTime(int step, double tenths);
    bool enable(int step) const;
    void setEnable(int step, bool inUse);

private:
    static std::size_t at(int step);
    mutable axion::tracked_mutex m_;
    seqs_SequenceValues v_;
};

using seqs_SequenceList = std::array<seqs_SingleSequence, seqs_SeqsNum>;

// "Object containing all the sequences": eight default sequences.
class seqs_SeqsData {
public:
    constexpr seqs_SeqsData() = default;
    seqs_SequenceList seqArray;
};

// The one store, index 0 to 7 = letters A to H. Built before any code runs (constant
// initialisation) and never rebuilt; its sequences are changed only through their accessors.
extern seqs_SequenceList seqs_Sequences;
