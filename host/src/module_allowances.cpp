/*
 * Tells which of the host's checks a module is excused from, with the reason for each excuse in
 * words. A table pairs a module identifier with one Grant per row and, for allocation grants, with
 * the kind of audio call that may allocate. allowancesFor() sends the whole table through
 * allowancesFrom(), which folds the rows of one module into a set of flags plus a list of
 * allocating calls. The table is the only state here; it is built at the first request and not
 * changed afterwards.
 */
#include "host/module_allowances.h"

namespace host {

// A function-local static is built once, at the first call, even if several threads arrive
// together, and the reference stays valid until the program's statics are destroyed. A row carries
// a single grant, so a module with several excuses has several rows: VK_PitchShifter has three,
// for stamped times, for a moving static output and for sleep.
const std::vector<AllowanceRow>& allowanceRows() {
    // A row reads identifier, grant, reason and, for Grant::allocates, the call kind covered. A
    // pin handler can be counted under two kinds: HostedInstance::callEntered() files it as
    // pinHandlerAfterRateChange while its rate-change flag is set and as pinHandler otherwise.
    // VK_Text2Blob allocates on each handler call and so needs both rows. The two oscilloscopes
    // have the rate-change row alone, so an allocation in one of their plain handler calls is not
    // excused.
    static const std::vector<AllowanceRow> rows = {
        {L"VK_NoiseGen", Grant::seededPerInstance,
         "each instance seeds its generator differently, so only what does not depend on the "
         "drawn numbers is compared"},
        {L"VK_RandomFloatDSP", Grant::seededPerInstance,
         "each instance seeds its generator differently"},
        {L"VK_RandomIntDSP", Grant::seededPerInstance,
         "each instance seeds its generator differently"},
        {L"VK_RandomVolts", Grant::seededPerInstance,
         "each instance seeds its generator differently"},
        {L"VK_Text2Blob", Grant::allocates, "the text pin keeps its value by copy",
         AudioCall::textValue},
        {L"VK_Text2Blob", Grant::allocates,
         "the handler parses into a temporary buffer of the text's length on each call, and the "
         "output blob takes a new size",
         AudioCall::pinHandler},
        {L"VK_Text2Blob", Grant::allocates,
         "the handler parses into a temporary buffer of the text's length on each call, and the "
         "output blob takes a new size",
         AudioCall::pinHandlerAfterRateChange},
        {L"VK_ShortConv", Grant::allocates, "the impulse response blob is copied by value",
         AudioCall::blobValue},
        {L"VK_AudioExp", Grant::nonFiniteOnFiniteInput,
         "2^x overflows to infinity for large finite x, as the exponential's saturation says"},
        {L"VK_AudioLog", Grant::nonFiniteOnFiniteInput,
         "the logarithm of 0 is minus infinity and of a negative number NaN"},
        {L"VK_AudioPow", Grant::nonFiniteOnFiniteInput,
         "powers overflow, and negative bases with fractional exponents give NaN"},
        {L"VK_V2dB_Audio", Grant::nonFiniteOnFiniteInput,
         "0 V is minus infinity decibels, and a negative level has no decibel value"},
        {L"VK_dB2V_Audio", Grant::nonFiniteOnFiniteInput,
         "a large decibel value overflows the volts to infinity"},
        {L"VK_BlockSize", Grant::valuesDependOnBlockSize,
         "the module reports the host's block size, which is what it is for"},
        {L"VK_OFFDelay", Grant::announcementsAtPieceEnds,
         "the static announcement falls on the sample after the piece whose last sample took A"},
        {L"VK_ZXDet", Grant::announcementsAtPieceEnds,
         "the static announcement falls on the sample after the piece that gave no pulse"},
        {L"VK_CombFlt", Grant::samplesSettlePerPiece,
         "the settle test runs once per call, after the whole piece, and silence follows it"},
        {L"VK_FracDelay", Grant::samplesSettlePerPiece,
         "the settle test runs once per call and the static announcement falls after the piece"},
        {L"VK_DWG", Grant::samplesSettlePerPiece,
         "the quiet test runs after the samples of each call, and silence follows it"},
        {L"VK_Plotter", Grant::hostStampedTimes,
         "its messages to the drawing half carry no sample position; the host stamps a block's "
         "start"},
        {L"VK_Latency", Grant::hostStampedTimes,
         "latency reports carry no sample position; the host stamps a block's start"},
        {L"VK_RepLat", Grant::hostStampedTimes,
         "latency reports carry no sample position; the host stamps a block's start"},
        {L"VK_PitchShifter", Grant::hostStampedTimes,
         "latency reports carry no sample position; the host stamps a block's start"},
        {L"VK_PC2Trig", Grant::sleepCutsResult,
         "a pulse longer than one host block after the pin change is cut by sleep and goes on "
         "when the host next runs the module"},
        {L"VK_Glider", Grant::sleepsWithOutputStreaming,
         "once settled it is free to sleep; a later run start announces the output streaming "
         "while the output holds its value"},
        {L"VK_Glider2", Grant::sleepsWithOutputStreaming,
         "once settled it is free to sleep; a later run start announces the output streaming "
         "while the output holds its value"},
        {L"VK_MemoryReset", Grant::sleepsWithOutputStreaming,
         "at the end of each call with no input streaming it is free to sleep, whatever its "
         "output announces"},
        {L"VK_MemoryReset2", Grant::sleepsWithOutputStreaming,
         "at the end of each call with no input streaming it is free to sleep, whatever its "
         "output announces"},
        {L"VK_MemoryReset", Grant::sleepCutsResult,
         "free to sleep one host block after any call with no input streaming, it may sleep "
         "before its output has followed the routed input or announced it"},
        {L"VK_MemoryReset2", Grant::sleepCutsResult,
         "free to sleep one host block after any call with no input streaming, it may sleep "
         "before its output has followed the routed input or announced it"},
        {L"VK_Crusher", Grant::staticOutputMayMove,
         "after the input stops the routine keeps holding or sampling the static value, and a "
         "new bit depth re-quantises it, while the output stays announced static"},
        {L"VK_Crusher", Grant::sleepCutsResult,
         "a hold tick still due when the module is let sleep one host block after the input "
         "stopped never comes"},
        {L"VK_PitchShifter", Grant::staticOutputMayMove,
         "the run start announces the output static while the shifter goes on computing"},
        {L"VK_PitchShifter", Grant::sleepCutsResult,
         "announced static by a run start, it is let sleep while its grains still sound"},
        {L"VK_Haas", Grant::samplesSettlePerPiece,
         "a finished glide hands over to the steady routine only at the end of its piece, so "
         "the rest of that piece is read as gliding and the countdown to the static "
         "announcement starts after it"},
        {L"VK_DiracOsc", Grant::nonFiniteOnFiniteInput,
         "with amplitude scaling a frequency of 0 or below multiplies the amplitude by an "
         "infinite period, infinite or NaN for amplitude 0"},
        {L"VK_CombFlt", Grant::nonFiniteOnFiniteInput,
         "with the mix at its limits the loop gain reaches 1, and a delay that changes every "
         "sample lets the loop with its allpass interpolator grow without bound"},
        {L"VK_AudioRngScal", Grant::nonFiniteOnFiniteInput, "an empty input range divides by zero"},
        {L"VK_AudioWrap", Grant::nonFiniteOnFiniteInput, "an empty range divides by zero"},
        {L"VK_MinMaxIndex", Grant::sleepsWithOutputStreaming,
         "when no input streams it may sleep once the countdown restarted by its static "
         "announcements is spent, whatever its outputs announce"},
        {L"VK_Oscilloscope", Grant::allocates,
         "the frame buffer is sized in the handler when the sample rate changes",
         AudioCall::pinHandlerAfterRateChange},
        {L"VK_Oscilloscope2", Grant::allocates,
         "the frame buffer is sized in the handler when the sample rate changes",
         AudioCall::pinHandlerAfterRateChange},
    };
    return rows;
}

// Depends on the rows passed in and on nothing else, so it also works on a list other than the
// full table. Flags are only ever switched on, which makes row order and repeated rows harmless to
// them; allocatingCalls keeps the row order and would hold a repeated call twice. Over the full
// table VK_Text2Blob gives textValue, pinHandler and pinHandlerAfterRateChange, with the flags
// left at their defaults.
ModuleAllowances allowancesFrom(const std::vector<AllowanceRow>& rows,
                                const std::wstring& identifier) {
    ModuleAllowances allowances;
    for (const AllowanceRow& row : rows) {
        // The whole identifier must match, case included, so VK_Glider does not pick up the row of
        // VK_Glider2. The scan goes on after a match because a module's rows need not stand
        // together: the second row of VK_CombFlt comes long after its first.
        if (identifier != row.identifier) continue;
        // There is no default branch. A new Grant needs its own case here, or its rows pass
        // through without leaving a trace in the result.
        switch (row.grant) {
            case Grant::seededPerInstance:
                allowances.seededPerInstance = true;
                break;
            case Grant::allocates:
                // The one grant that reads row.call; rows with other grants leave the call at its
                // default, where it says nothing. The excuse is collected per call kind and not
                // set as a flag because it is narrow: VK_ShortConv may allocate while its blob pin
                // takes a value, but not in its process routine.
                allowances.allocatingCalls.push_back(row.call);
                break;
            case Grant::nonFiniteOnFiniteInput:
                allowances.nonFiniteOnFiniteInput = true;
                break;
            case Grant::valuesDependOnBlockSize:
                allowances.valuesDependOnBlockSize = true;
                break;
            case Grant::announcementsAtPieceEnds:
                allowances.announcementsAtPieceEnds = true;
                break;
            case Grant::samplesSettlePerPiece:
                allowances.samplesSettlePerPiece = true;
                break;
            case Grant::hostStampedTimes:
                allowances.hostStampedTimes = true;
                break;
            case Grant::sleepCutsResult:
                allowances.sleepCutsResult = true;
                break;
            case Grant::sleepsWithOutputStreaming:
                allowances.sleepsWithOutputStreaming = true;
                break;
            case Grant::staticOutputMayMove:
                allowances.staticOutputMayMove = true;
                break;
        }
    }
    return allowances;
}

// An identifier without rows gets a default ModuleAllowances, the same answer as for a module that
// needs no excuse. A misspelt name is therefore not reported here; it shows up only as missing
// grants.
ModuleAllowances allowancesFor(const std::wstring& identifier) {
    return allowancesFrom(allowanceRows(), identifier);
}

}  // namespace host
