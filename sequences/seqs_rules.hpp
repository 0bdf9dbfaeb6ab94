// The rules of the sequence editor that need no window: how a step's texts become stored values
// and back, how a save is checked before it writes, and which steps a double click on a program
// entry puts into or out of use.
#pragma once

#include "sequences/seqs_store.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int seqs_PRG_MIN = 0;    // 0: the step runs no program
inline constexpr int seqs_PRG_MAX = 64;
// A transition time the controller takes: 0.3 to 10.0 s, in tenths.
inline constexpr int seqs_TIME_MIN_TENTHS = 3;
inline constexpr int seqs_TIME_MAX_TENTHS = 100;
// The time a step out of use gets when what it holds is no time the controller takes.
inline constexpr int seqs_TIME_DEFAULT_TENTHS = 3;

// The time (tenths) a step takes from a controller's block or a file's byte: a step out of use
// (program 0) whose time lies outside 3 to 100 gets the default 0.3 s, since controllers keep
// anything there; any other time is taken as it is, and a step in use with a time outside the
// range is refused when the whole configuration is checked.
constexpr int seqs_LoadedTimeTenths(int program, int tenths) {
    if (program == 0 && (tenths < seqs_TIME_MIN_TENTHS || tenths > seqs_TIME_MAX_TENTHS)) return seqs_TIME_DEFAULT_TENTHS;
    return tenths;
}

// Shown seconds -> stored tenths: the text read as a decimal number times `multiplier` (10),
// cut toward zero, taking the number as written ("0.3" -> 3, "10.0" -> 100, "0.35" -> 3,
// "1.99" -> 19). No value when the text is not a readable number.
std::optional<std::int64_t> seqs_timeTenthsFromText(std::string_view text, double multiplier = 10);

// Stored tenths -> shown seconds with one decimal (25 -> "2.5", 100 -> "10.0", 0 -> "0.0").
// Out-of-range values show as they are (255 -> "25.5").
std::string seqs_timeTextFromTenths(double tenths, double multiplier = 10);

// A program text -> a program number 0 to 64; the empty text is 0. No value for any other text.
std::optional<int> seqs_programFromText(std::string_view text);

// The text of a transition code: its entry of the transition list; a code the list does not
// hold (a controller's value out of range) shows as the first entry, "Time".
std::string seqs_transitionText(int code, const std::vector<std::string>& transitions);
// The code of a transition text: its position in the list; no value when it is none of them.
std::optional<int> seqs_transitionCode(std::string_view text, const std::vector<std::string>& transitions);

// What one step cell shows: three texts and the in-use flag.
struct seqs_StepTexts {
    std::string program;
    std::string transition;
    std::string time;
    bool enable = false;
    friend bool operator==(const seqs_StepTexts&, const seqs_StepTexts&) = default;
};
using seqs_StepsTexts = std::array<seqs_StepTexts, seqs_StepsNum>;

// The first step whose texts cannot be stored.
struct seqs_BadStep {
    enum class Field { Program, Transition, Time };
    int step = 0;   // 1 to 16
    Field field = Field::Program;
};

// Reads all sixteen steps into the step lists of `out` (its barcode is left alone). Nothing is
// written when a step is bad: a program that is not a whole number from 0 to 64 (empty counts as
// 0), a transition that is not in the list or a time that is not a number from 0.3 to 10.0 s
// (3 to 100 tenths once cut to tenths). The first bad step is returned.
std::optional<seqs_BadStep> seqs_readSteps(const seqs_StepsTexts& cells, const std::vector<std::string>& transitions,
                                           double multiplier, seqs_SequenceValues& out);

// The texts that show the steps of `seq`.
seqs_StepsTexts seqs_showSteps(const seqs_SequenceValues& seq, const std::vector<std::string>& transitions,
                               double multiplier = 10);

// Title and text of the box that refuses a save.
inline constexpr const char seqs_SAVE_ERROR_TITLE[] = "Error";
std::string seqs_badStepMessage(const seqs_BadStep& bad, std::string_view letter);

// A double click on the program entry of step `clicked` + 1 (0 to 15), given which steps are in
// use: step 1 never changes; a step out of use is put into use when the step before it is in
// use; a step in use is taken out of use together with every step after it.
enum class seqs_StepChange { Keep, PutIntoUse, TakeOutOfUse };
std::array<seqs_StepChange, seqs_StepsNum> seqs_followingChanges(const std::array<bool, seqs_StepsNum>& inUse,
                                                                 int clicked);
