// The palette: every window takes its colours from these Tk colour names.
//
// brenloCommonBg and brenloWhite are the same colour under two names on purpose: one is the
// background of panels, the other the text on blue buttons, and either may change alone.
#pragma once

inline constexpr const char brenloDarkBlue[] = "darkblue";
inline constexpr const char brenloBlue[] = "steelblue";
inline constexpr const char brenloWhite[] = "white";
inline constexpr const char brenloGreen[] = "SpringGreen3";
inline constexpr const char brenloDarkGreen[] = "darkgreen";
inline constexpr const char brenloOrange[] = "DarkGoldenrod1";
inline constexpr const char brenloGrey[] = "grey";
inline constexpr const char brenloDarkGrey[] = "dimgray";
inline constexpr const char brenloYellow[] = "gold";
inline constexpr const char brenloRed[] = "red";
inline constexpr const char brenloBlack[] = "black";
inline constexpr const char brenloCommonBg[] = "white";
