/*
 * Turns the step texts of the sequence editor into store values and back, checks a save, and works
 * out what a double click changes, all without touching a window. seqs_readSteps checks all
 * sixteen cells through the per-field parsers and writes only when every step passes;
 * seqs_showSteps goes the other way. The transition list passed in is the only link between codes
 * and texts, so both directions need the same list.
 */
#include "sequences/seqs_rules.hpp"

#include "foundation/value.hpp"


namespace {

// Decimals of a power-of-ten multiplier (10 -> 1), or -1 for any other multiplier.
int decimals_of(double multiplier) {
    // m runs 1, 10, 100 up to 1000000 as d runs 0 to 6; the exact compare holds because each power
    // is a whole double, so 10 gives 1 and 100 gives 2, while 12 gives -1.
    double m = 1;
    for (int d = 0; d <= 6; ++d, m *= 10)
        if (multiplier == m) return d;
    return -1;
}

} // namespace

std::optional<std::int64_t> seqs_timeTenthsFromText(std::string_view text, double multiplier) {
    auto v = axion::parse_double(text);
    if (!v) return std::nullopt;
    try {
        // Any other multiplier is applied before the cut, e.g. multiplier 4 with "2.5" cuts 10.0
        // to 10; a ValueError from the scaling becomes no value instead of leaving the function.
        int d = decimals_of(multiplier);
        // Scaling by decimals keeps the text's own digits: 2.3 is 23, not 22.999999999999996.
        return d >= 0 ? axion::truncate_scaled(*v, d) : axion::truncate_scaled(*v * multiplier, 0);
    } catch (const axion::ValueError&) {
        return std::nullopt;
    }
}

std::string seqs_timeTextFromTenths(double tenths, double multiplier) {
    return axion::format_fixed(tenths / multiplier, 1);
}

std::optional<int> seqs_programFromText(std::string_view text) {
    if (text.empty()) return 0;
    auto v = axion::parse_int(text);
    if (!v || *v < seqs_PRG_MIN || *v > seqs_PRG_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

std::string seqs_transitionText(int code, const std::vector<std::string>& transitions) {
    if (transitions.empty()) return {};
    // Any code outside the list, negative or too large, shows as the first entry; an empty list
    // gives the empty text.
    if (code < 0 || static_cast<std::size_t>(code) >= transitions.size()) return transitions.front();
    return transitions[static_cast<std::size_t>(code)];
}

std::optional<int> seqs_transitionCode(std::string_view text, const std::vector<std::string>& transitions) {
    for (std::size_t i = 0; i < transitions.size(); ++i)
        if (transitions[i] == text) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<seqs_BadStep> seqs_readSteps(const seqs_StepsTexts& cells, const std::vector<std::string>& transitions,
                                           double multiplier, seqs_SequenceValues& out) {
    // Works on a copy of `out`, so its barcode is kept, and every step stays as it was when a
    // later step fails; `out` is written once, after all sixteen pass.
    seqs_SequenceValues read = out;
    for (int i = 0; i < seqs_StepsNum; ++i) {
        const auto& c = cells[static_cast<std::size_t>(i)];
        auto prg = seqs_programFromText(c.program);
        if (!prg) return seqs_BadStep{i + 1, seqs_BadStep::Field::Program};
        auto tr = seqs_transitionCode(c.transition, transitions);
        if (!tr) return seqs_BadStep{i + 1, seqs_BadStep::Field::Transition};
        auto time = seqs_timeTenthsFromText(c.time, multiplier);
        // The number as written must lie in the range too: 10.05 s is no 10.0 s.
        const auto seconds = axion::parse_double(c.time);
        // Both checks are needed: the tenths test the cut value, and the parsed seconds catch what
        // the cut hides, such as "10.09", which cuts to 100 tenths yet is more than 100 / 10 =
        // 10.0 s.
        if (!time || *time < seqs_TIME_MIN_TENTHS || *time > seqs_TIME_MAX_TENTHS || !seconds ||
            *seconds < seqs_TIME_MIN_TENTHS / multiplier || *seconds > seqs_TIME_MAX_TENTHS / multiplier)
            return seqs_BadStep{i + 1, seqs_BadStep::Field::Time};
        auto k = static_cast<std::size_t>(i);
        read.enable[k] = c.enable;
        read.prgSeqs[k] = *prg;
        read.prgSeqsLinkTime[k] = static_cast<double>(*time);
        read.prgSeqsLinks[k] = *tr;
    }
    out = read;
    return std::nullopt;
}

seqs_StepsTexts seqs_showSteps(const seqs_SequenceValues& seq, const std::vector<std::string>& transitions,
                               double multiplier) {
    seqs_StepsTexts t;
    for (std::size_t k = 0; k < t.size(); ++k) {
        t[k].program = std::to_string(seq.prgSeqs[k]);
        t[k].transition = seqs_transitionText(seq.prgSeqsLinks[k], transitions);
        t[k].time = seqs_timeTextFromTenths(seq.prgSeqsLinkTime[k], multiplier);
        t[k].enable = seq.enable[k];
    }
    return t;
}

std::string seqs_badStepMessage(const seqs_BadStep& bad, std::string_view letter) {
    std::string what;
    switch (bad.field) {
    case seqs_BadStep::Field::Program:
        what = "Invalid Program Number (0 to 64) at step " + std::to_string(bad.step) + ".";
        break;
    case seqs_BadStep::Field::Transition:
        what = "Invalid Link at step " + std::to_string(bad.step) + ".";
        break;
    case seqs_BadStep::Field::Time:
        what = "Invalid Time (0.3 to 10.0 s) at step " + std::to_string(bad.step) + ".";
        break;
    }
    // Step 3 with a bad time in sequence B gives "Invalid Time (0.3 to 10.0 s) at step 3." then a
    // new line and "Sequence B not saved."
    return what + "\nSequence " + std::string(letter) + " not saved.";
}

std::array<seqs_StepChange, seqs_StepsNum> seqs_followingChanges(const std::array<bool, seqs_StepsNum>& inUse,
                                                                 int clicked) {
    std::array<seqs_StepChange, seqs_StepsNum> ch;
    ch.fill(seqs_StepChange::Keep);
    if (clicked < 1 || clicked >= seqs_StepsNum) return ch;   // step 1 is always in use
    auto i = static_cast<std::size_t>(clicked);
    // With steps 1 to 3 in use, clicking index 3 puts step 4 into use; clicking index 5 changes
    // nothing because index 4 is out of use; clicking index 1 marks indexes 1 to 15 TakeOutOfUse,
    // steps already out of use included.
    if (!inUse[i]) {
        if (inUse[i - 1]) ch[i] = seqs_StepChange::PutIntoUse;
    } else {
        for (std::size_t j = i; j < ch.size(); ++j) ch[j] = seqs_StepChange::TakeOutOfUse;
    }
    return ch;
}
