/*
 * Keeps the last caught signal in one flag that ordinary code polls and turns into an exception.
 * The guard clears the flag before installing the handler and restores the previous actions when
 * destroyed.
 */
#include "cli/interrupt.h"

#include <csignal>

#include "cli/cli_options.h"

namespace vkhost {

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

void recordSignal(int signal) { caughtSignal = signal; }

constexpr int kCaught[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};
// Shared by all guards, so they must not nest: an inner one would overwrite the saved actions.
struct sigaction previous[std::size(kCaught)];

}  // namespace

InterruptGuard::InterruptGuard() {
    caughtSignal = 0;
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (size_t i = 0; i < std::size(kCaught); ++i) sigaction(kCaught[i], &action, &previous[i]);
}

InterruptGuard::~InterruptGuard() {
    for (size_t i = 0; i < std::size(kCaught); ++i) sigaction(kCaught[i], &previous[i], nullptr);
}

int pendingInterrupt() { return caughtSignal; }

void throwIfInterrupted() {
    if (caughtSignal != 0) throw Interrupted(caughtSignal);
}

}  // namespace vkhost
