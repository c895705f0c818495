#pragma once

#include <string>
#include <vector>

#include "host/hosted_instance.h"

namespace host {

// What the Parts let one module do that the generic checks would otherwise fail. Everything not
// granted gets the full checks.
struct ModuleAllowances {
    // Seeded differently by design: instances agree on announcements, sleep and the times and
    // sizes of what they send, not on the numbers.
    bool seededPerInstance = false;
    // Audio-thread calls that may allocate (text and blob pins copied by value, a frame sized in
    // the handler at a new rate, a handler's temporary buffer).
    std::vector<AudioCall> allocatingCalls;
    // May give a non-finite output (NaN, infinity) on finite input.
    bool nonFiniteOnFiniteInput = false;
    // Where a result depends on how the host cuts blocks.
    bool valuesDependOnBlockSize = false;   // a value output reports the host's block size
    bool announcementsAtPieceEnds = false;  // static announcements fall at the end of a piece
    bool samplesSettlePerPiece = false;     // the output turns silent at the end of a piece
    bool hostStampedTimes = false;          // latency reports and messages take a block's start
    bool sleepCutsResult = false;           // being put to sleep shortens what the module does
    // Free to sleep while an output is announced streaming.
    bool sleepsWithOutputStreaming = false;
    // The value of an output announced static may move without a new announcement.
    bool staticOutputMayMove = false;
};
// The host's allowances for an identifier (the module-description table).
ModuleAllowances allowancesFor(const std::wstring& identifier);

// One thing a Part lets a module do that the generic checks would call a fault.
enum class Grant {
    seededPerInstance,
    allocates,  // in the call named
    nonFiniteOnFiniteInput,
    valuesDependOnBlockSize,
    announcementsAtPieceEnds,
    samplesSettlePerPiece,
    hostStampedTimes,
    sleepCutsResult,
    sleepsWithOutputStreaming,
    staticOutputMayMove,
};

// A row of the table: the identifier, its case and the reason the module's behaviour is right.
struct AllowanceRow {
    const wchar_t* identifier;
    Grant grant;
    const char* reason;
    AudioCall call = AudioCall::runner;  // of an allocation
};

// Every row, for the table's own tests and reports.
const std::vector<AllowanceRow>& allowanceRows();
// The rows of an identifier folded into its allowances.
ModuleAllowances allowancesFrom(const std::vector<AllowanceRow>& rows,
                                const std::wstring& identifier);

}  // namespace host
