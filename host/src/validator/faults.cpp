/*
 * Maps each kind of fault to the short phrase that names it in text. It is a plain lookup with no
 * state, and the phrases are string literals, so the returned pointer stays valid for the whole
 * program and must not be freed.
 */
#include "host/validator.h"

namespace host {

// The switch has no default, which lets compilers that check enum switches warn when a new kind
// lacks a phrase.
const char* faultName(FaultKind kind) {
    switch (kind) {
        case FaultKind::unknownIdentifier:
            return "unknown identifier";
        case FaultKind::createFailed:
            return "create/open failed";
        case FaultKind::exception:
            return "exception";
        case FaultKind::crash:
            return "crash";
        case FaultKind::memoryLeak:
            return "memory leak";
        case FaultKind::writePastEnd:
            return "write past the end of a buffer";
        case FaultKind::writePastBlock:
            return "write past the block";
        case FaultKind::inputChanged:
            return "input buffer changed";
        case FaultKind::unwrittenOutput:
            return "output left unwritten";
        case FaultKind::nonFiniteOutput:
            return "non-finite output on finite input";
        case FaultKind::staticOutputChanged:
            return "static output changed";
        case FaultKind::allocation:
            return "heap allocation on the audio thread";
        case FaultKind::deliveryOutsideBlock:
            return "sent outside the block";
        case FaultKind::deliveriesOutOfOrder:
            return "sent out of time order";
        case FaultKind::ranWhileAsleep:
            return "ran while asleep";
        case FaultKind::sentWhileAsleep:
            return "sent while asleep";
        case FaultKind::outputChangedWhileAsleep:
            return "output changed while asleep";
        case FaultKind::sleepChangesResult:
            return "sleep changes the result";
        case FaultKind::instancesDiffer:
            return "instances differ";
        case FaultKind::blockCutsDisagree:
            return "block cuts disagree";
        case FaultKind::guiCreateFailed:
            // Differs from the "create/open failed" of createFailed, so the two kinds stay
            // distinct in a report.
            return "create failed";
        case FaultKind::drawFailed:
            return "drawDisplay failed";
        case FaultKind::drawingObjectsNotReleased:
            return "drawing objects not released";
        case FaultKind::drawingReferenceKept:
            return "drawing reference kept";
    }
    // Reached only by a value that matches no case. That is possible because parseFault casts a
    // number read from text to FaultKind without a range check; the result is still a printable
    // string, not null.
    return "?";
}

}  // namespace host
