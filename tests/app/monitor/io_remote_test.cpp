/*
 * Checks the lamp and remote-button tables, how reply bits become lamp colours, and the logic that
 * turns held on-screen buttons into coil writes. axion_RemoteButtons tracks held buttons and a
 * STOP latch. Its held set and latch feed axion_ManageRemoteCtrls, which gives the byte written at
 * coil 32. They also feed axion_RemoteCtrlStep, which decides on each pass whether to write, warn
 * or show a message, depending on the link type. runPasses hands each plan's outcome (warning
 * shown, write sent) back to the step, so later passes depend on earlier ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/monitor/io_tables.hpp"
#include "app/monitor/remote_ctrls.hpp"
#include "foundation/common_gui.hpp"
#include "link/mb.hpp"

namespace {

// Every off colour is grey. The spot checks pin a label or an on colour to a fixed row, so a
// reordered table fails here.
TEST(IoTables, RowsCountsAndColours) {
    for (const auto& row : axion_InputsGraphic) EXPECT_STREQ(row.colourOff, brenloGrey);
    for (const auto& row : axion_CoilsGraphic) EXPECT_STREQ(row.colourOff, brenloGrey);
    EXPECT_STREQ(axion_InputsGraphic[12].label, "STOP");
    EXPECT_STREQ(axion_InputsGraphic[17].colourOn, brenloOrange);
    EXPECT_STREQ(axion_CoilsGraphic[8].label, "PIVO05");
    EXPECT_STREQ(axion_CoilsGraphic[3].colourOn, brenloRed);

    const char* labels[] = {"LEVER", "REVERSE", "STOP", "ESC", "OK", "RESET"};
    for (int k = 0; k < axion_NRemoteCtrls; ++k) {
        EXPECT_STREQ(axion_RemoteCtrlsGraphic[k].label, labels[k]);
        EXPECT_STREQ(axion_RemoteCtrlsGraphic[k].idleColour, brenloBlue);
    }
    EXPECT_STREQ(axion_RemoteCtrlsGraphic[axion_RemoteStopInd].pressedColour, brenloRed);
    EXPECT_STREQ(axion_RemoteCtrlsGraphic[axion_RemoteResetInd].widgetName, "reset");
}

TEST(IoTables, LampsFollowTheBitsLeastSignificantFirst) {
    // The lamp index is byte * 8 + bit, least significant bit first. 0x05 lights lamps 0 and 2,
    // 0x10 in byte 1 lights 8 + 4 = 12, and 0x08 in byte 2 lights 16 + 3 = 19.
    const std::vector<std::uint8_t> inputs{0x05, 0x10, 0x08};
    const auto in = axion_lampColours(axion_InputsGraphic, inputs);
    // Three bytes carry 24 bits, but only 20 colours come back, so the result never runs past the
    // table length.
    ASSERT_EQ(in.size(), 20u);
    for (int k = 0; k < 20; ++k) {
        const bool on = k == 0 || k == 2 || k == 12 || k == 19;
        EXPECT_STREQ(in[k], on ? axion_InputsGraphic[k].colourOn : brenloGrey) << "lamp " << k;
    }
    EXPECT_STREQ(in[12], brenloRed);  // STOP lights red

    const std::vector<std::uint8_t> coils{0x00, 0x00, 0x10};
    const auto out = axion_lampColours(axion_CoilsGraphic, coils);
    // The coil table has 21 rows. 0x10 in byte 2 is bit 4, which is coil 16 + 4 = 20.
    ASSERT_EQ(out.size(), 21u);
    EXPECT_STREQ(out[20], brenloGreen);  // coil 20 is bit 4 of byte 2
    EXPECT_STREQ(out[19], brenloGrey);

    // A short reply paints only the lamps it covers.
    EXPECT_EQ(axion_lampColours(axion_CoilsGraphic, std::vector<std::uint8_t>{0xFF}).size(), 8u);
    // An empty reply gives an empty result rather than all grey lamps.
    EXPECT_TRUE(axion_lampColours(axion_CoilsGraphic, {}).empty());
}

// Builds an expected held set with only the listed rows true. holding({}) is all false.
axion_HeldButtons holding(std::initializer_list<int> rows) {
    axion_HeldButtons h{};
    for (int r : rows) h[r] = true;
    return h;
}

TEST(RemoteButtons, HeldOnlyBetweenPressAndReleaseOrLeave) {
    axion_RemoteButtons b;
    EXPECT_EQ(b.held(), holding({}));
    b.press(axion_RemoteLeverInd);
    b.press(axion_RemoteOkInd);
    EXPECT_EQ(b.held(), holding({axion_RemoteLeverInd, axion_RemoteOkInd}));
    // leave ends the hold, and the later release of the same button changes nothing.
    b.leave(axion_RemoteLeverInd);  // dragged off: the hold ends for good
    EXPECT_EQ(b.held(), holding({axion_RemoteOkInd}));
    b.release(axion_RemoteLeverInd);
    b.release(axion_RemoteOkInd);
    EXPECT_EQ(b.held(), holding({}));
    // An index with no button must not disturb the state. releaseAll then clears the ESC hold as
    // well.
    b.press(99);  // no such button
    b.press(axion_RemoteEscInd);
    b.releaseAll();
    EXPECT_EQ(b.held(), holding({}));

    // Each press on STOP toggles its latch.
    EXPECT_FALSE(b.stopLatched());
    // axion_StopMotorCB flips the latch and returns the colour for the new state: red when
    // latched, blue when free.
    EXPECT_STREQ(axion_StopMotorCB(b), brenloRed);
    EXPECT_TRUE(b.stopLatched());
    EXPECT_STREQ(axion_StopMotorCB(b), brenloBlue);
    EXPECT_FALSE(b.stopLatched());
}

TEST(RemoteButtons, ByteOfTheWriteAtCoil32) {
    const struct {
        axion_HeldButtons held;
        bool latched;
        int byte;
    } cases[] = {
        {holding({axion_RemoteLeverInd}), false, 1},
        {holding({axion_RemoteRevInd}), false, 2},
        {holding({axion_RemoteLeverInd, axion_RemoteRevInd}), false, 1},
        {holding({axion_RemoteStopInd}), false, 0},
        {holding({}), false, 0},
        {holding({axion_RemoteLeverInd}), true, 4},
        {holding({axion_RemoteRevInd, axion_RemoteStopInd}), true, 4},
        {holding({}), true, 4},
    };
    // LEVER gives 1 and REVERSE gives 2, and when both are held LEVER wins with 1. STOP held alone
    // gives 0. Any latched STOP gives 4, whatever buttons are held.
    for (const auto& c : cases) EXPECT_EQ(axion_ManageRemoteCtrls(c.held, c.latched), c.byte);
}

// One pass of the LEVER/REVERSE/STOP part: what it shows and writes.
struct LeverPass {
    axion_HeldButtons held;
    bool latched;
    // The byte the pass should write, or nullopt when it should write nothing. boxText is the
    // expected message text, if any.
    std::optional<int> write;
    std::optional<std::string> boxText;
    // Whether the write got through. false makes the step write the same value again on the next
    // pass.
    bool sent = true;
};

void runPasses(int mbType, const std::vector<LeverPass>& passes) {
    axion_RemoteCtrlStep step(mbType);
    // Starts true, as on a freshly opened terminal. It is cleared once a plan reports the warning
    // shown, so a run warns at most once.
    bool warningPending = true;
    int n = 0;
    for (const LeverPass& p : passes) {
        SCOPED_TRACE("pass " + std::to_string(++n));
        const axion_RemotePlan plan = step.planLever(p.held, p.latched, warningPending);
        EXPECT_EQ(plan.write ? std::optional<int>(*plan.write) : std::nullopt, p.write);
        EXPECT_EQ(plan.box ? std::optional<std::string>(plan.box->text) : std::nullopt, p.boxText);
        // Every plan that writes must also ask for the STOP button to be redrawn.
        EXPECT_TRUE(!plan.write || plan.refreshStopButton);
        if (plan.warningShown) warningPending = false;
        // The step is told about a send only when the plan wrote. An unconfirmed write is repeated
        // on the next pass, as the two release passes near the end of the first run show.
        if (plan.write) step.leverWritten(p.sent);
    }
}

TEST(RemoteStep, LeverReverseStopOnEthernet) {
    const auto lever = holding({axion_RemoteLeverInd}), none = holding({}), stop = holding({axion_RemoteStopInd});
    // Trace: the first LEVER pass only warns, then each held pass writes 1. Release writes 0 once.
    // A latched STOP writes 4 while held and once more after release, then goes quiet. The press
    // that frees the latch writes 0.
    runPasses(mb_MB_TYPE_TCP, {
        {lever, false, std::nullopt, axion_REMOTE_WARNING_TEXT},  // warned first, nothing written
        {lever, false, 1, std::nullopt},
        {lever, false, 1, std::nullopt},                          // written on every pass while held
        {none, false, 0, std::nullopt},                           // released: 0 once
        {none, false, std::nullopt, std::nullopt},
        {stop, true, 4, std::nullopt},                            // STOP alone never warns
        {none, true, 4, std::nullopt},                            // the latch stays asserted
        {none, true, std::nullopt, std::nullopt},
        {stop, false, 0, std::nullopt},                           // the press that freed the latch
        {none, false, 0, std::nullopt, false},                    // release write lost...
        {none, false, 0, std::nullopt},                           // ...and written again
        {none, false, std::nullopt, std::nullopt},
    });
    // STOP alone on a fresh terminal: no warning, the warning stays pending for LEVER.
    runPasses(mb_MB_TYPE_TCP, {
        {stop, false, 0, std::nullopt},
        {holding({axion_RemoteRevInd}), false, std::nullopt, axion_REMOTE_WARNING_TEXT},
        {none, false, 0, std::nullopt},
    });
}

TEST(RemoteStep, LeverReverseStopAreRefusedOnTheSerialLink) {
    const auto lever = holding({axion_RemoteLeverInd});
    // On the serial link, LEVER and STOP only show the unavailable message and never write. With
    // nothing written, releasing them writes nothing either.
    runPasses(mb_MB_TYPE_RTU, {
        {lever, false, std::nullopt, axion_REMOTE_SERIAL_UNAVAILABLE_TEXT},
        {holding({axion_RemoteStopInd}), true, std::nullopt, axion_REMOTE_SERIAL_UNAVAILABLE_TEXT},
        {holding({}), true, std::nullopt, std::nullopt},  // nothing was written, nothing to release
    });
    axion_RemoteCtrlStep step(mb_MB_TYPE_RTU);
    // refreshStopButton follows the latch even on a pass that writes nothing.
    EXPECT_TRUE(step.planLever(holding({}), true, true).refreshStopButton);  // a latched STOP shows red
    EXPECT_FALSE(step.planLever(holding({}), false, true).refreshStopButton);
}

// ESC writes 1, OK writes 2 and RESET writes 4, each once per new press on both links. A button
// added while another is still held writes nothing. Among buttons pressed together, the lowest
// value wins, and LEVER does not count here.
TEST(RemoteStep, EscOkResetWriteOncePerPress) {
    for (int mbType : {mb_MB_TYPE_RTU, mb_MB_TYPE_TCP}) {
        axion_RemoteCtrlStep step(mbType);
        const struct {
            axion_HeldButtons held;
            std::optional<int> write;
        } passes[] = {
            {holding({axion_RemoteEscInd}), 1},
            {holding({axion_RemoteEscInd}), std::nullopt},
            {holding({axion_RemoteEscInd, axion_RemoteOkInd}), std::nullopt},
            {holding({}), std::nullopt},
            {holding({axion_RemoteOkInd, axion_RemoteResetInd}), 2},
            {holding({}), std::nullopt},
            {holding({axion_RemoteResetInd}), 4},
            {holding({axion_RemoteLeverInd}), std::nullopt},
            {holding({axion_RemoteEscInd, axion_RemoteOkInd, axion_RemoteResetInd}), 1},
        };
        for (const auto& p : passes) {
            const auto plan = step.planEsc(p.held);
            EXPECT_EQ(plan.write ? std::optional<int>(*plan.write) : std::nullopt, p.write);
            EXPECT_FALSE(plan.box);
        }
    }
    // A failed send names the link in use.
    EXPECT_EQ(axion_RemoteCtrlStep(mb_MB_TYPE_RTU).sendFailedBox().text, "Serial connection interrupted.");
    EXPECT_EQ(axion_RemoteCtrlStep(mb_MB_TYPE_TCP).sendFailedBox().text, "Ethernet connection interrupted.");
    EXPECT_EQ(axion_RemoteCtrlStep(mb_MB_TYPE_TCP).sendFailedBox().title, "Error");
}

} // namespace
