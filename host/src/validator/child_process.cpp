/*
 * Runs work in a forked child process, so that a crash there ends the child and not the caller,
 * and brings the result back as text through a pipe. runInChild does the forking, reading and
 * waiting; checkInChild, askChild and the isolated path of runReported each put their own small
 * text format on top of it. faultLine and parseFault are the two ends of the fault format, with
 * escape and unescape keeping the detail on one line. Whatever the body changes in memory stays in
 * the child's copy, so only bytes written to fd reach the parent.
 */
#include "validator/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "host/host_error.h"

namespace host::validator {

ChildOutcome runInChild(const std::function<void(int fd)>& body, bool quiet) {
    // fork copies unflushed buffers. Without these flushes the child's own fflush could print the
    // parent's pending text a second time.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw HostError("cannot make a pipe for a child process");
    const pid_t pid = fork();
    if (pid < 0) throw HostError("cannot fork a child process");
    if (pid == 0) {
        close(pipeFds[0]);
        if (quiet) {
            const int devNull = open("/dev/null", O_WRONLY);
            if (devNull >= 0) {
                // Only descriptors 1 and 2 are redirected. The report travels on the pipe's own
                // descriptor, so a quiet child can still answer.
                dup2(devNull, 1);
                dup2(devNull, 2);
            }
        }
        body(pipeFds[1]);
        std::fflush(nullptr);
        // _exit skips the static destructors and atexit handlers inherited from the parent. It
        // skips the stdio flush too, hence the fflush before it.
        _exit(0);
    }
    // The parent has to give up its copy of the write end, or read would never see end of file and
    // the loop below would not finish.
    close(pipeFds[1]);
    ChildOutcome outcome;
    char chunk[4096];
    // The pipe is drained before waitpid. In the other order, a report larger than the pipe's
    // buffer would block the child in write while the parent waited for it to exit.
    for (;;) {
        const ssize_t got = read(pipeFds[0], chunk, sizeof chunk);
        if (got <= 0) break;
        outcome.output.append(chunk, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFSIGNALED(status)) {
        outcome.description = "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                              strsignal(WTERMSIG(status)) + ")";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        outcome.description = "exited with status " + std::to_string(WEXITSTATUS(status)) +
                              " (a sanitizer report, if any, is above)";
    }
    return outcome;
}

void writeAll(int fd, const std::string& text) {
    // write may accept only part of the text, so done tracks where the next call resumes.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) return;
        done += static_cast<size_t>(wrote);
    }
}

namespace {

// Newlines and backslashes become two characters, so the result fits a line-based format. A tab,
// which separates fields, becomes a space and does not come back in unescape.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += ' ';
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Consuming both characters of a pair keeps an escaped backslash followed by n from
        // turning into a newline. A lone backslash at the very end is copied as it is.
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Kind as a number, time and detail, separated by tabs: kind 3 at time 128 with detail x gives 3,
// tab, 128, tab, x.
std::string faultLine(const Fault& fault) {
    return std::to_string(static_cast<int>(fault.kind)) + "\t" + std::to_string(fault.time) + "\t" +
           escape(fault.detail);
}

// Splits at the first two tabs and takes the rest as the detail. Expects a line made by faultLine,
// without its newline; std::stoi and std::stoll throw on a field that is not a number.
Fault parseFault(const std::string& line) {
    Fault fault;
    const size_t a = line.find('\t');
    const size_t b = line.find('\t', a + 1);
    fault.kind = static_cast<FaultKind>(std::stoi(line.substr(0, a)));
    fault.time = std::stoll(line.substr(a + 1, b - a - 1));
    fault.detail = unescape(line.substr(b + 1));
    return fault;
}

std::optional<Fault> checkInChild(const std::function<std::optional<Fault>()>& check,
                                  const std::string& what) {
    ChildOutcome outcome = runInChild(
        [&](int fd) {
            if (auto fault = check()) {
                writeAll(fd, "fault " + faultLine(*fault) + "\n");
            } else {
                writeAll(fd, "ok\n");
            }
        },
        true);
    // A reported fault counts even when the child ended badly afterwards, since it says more than
    // the exit status.
    if (outcome.output.rfind("fault ", 0) == 0) {
        std::string line = outcome.output.substr(6);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return parseFault(line);
    }
    // Both conditions matter: a child that wrote ok and then died while exiting is still reported
    // as a crash.
    if (outcome.output == "ok\n" && outcome.clean) return std::nullopt;
    return Fault{FaultKind::crash, what + " " + outcome.description};
}

std::string askChild(const std::function<std::string()>& ask, const std::string& what) {
    ChildOutcome outcome = runInChild(
        [&](int fd) {
            try {
                writeAll(fd, ask());
            } catch (const HostError&) {
                // The exception cannot cross the process boundary. The nonzero status makes clean
                // false, and the parent then throws a HostError of its own carrying what.
                _exit(3);
            }
        },
        true);
    if (!outcome.clean) throw HostError(what);
    return outcome.output;
}

RunReport runReported(const RunBody& body, bool isolate) {
    RunReport report;
    // In this process the callbacks fill the report directly and the first fault is kept.
    // lastStarted stays -1 and crashed stays false.
    if (!isolate) {
        body({[](int32_t) {},
              [&](int32_t unit, const Fault& fault) {
                  if (!report.fault) report.fault = std::make_pair(unit, fault);
              },
              [&](int32_t units, int64_t amount) {
                  report.done = true;
                  report.units = units;
                  report.amount = amount;
              }});
        return report;
    }
    ChildOutcome outcome = runInChild(
        [&](int fd) {
            body({[&](int32_t unit) { writeAll(fd, "start " + std::to_string(unit) + "\n"); },
                  [&](int32_t unit, const Fault& fault) {
                      writeAll(fd,
                               "fault " + std::to_string(unit) + "\t" + faultLine(fault) + "\n");
                  },
                  [&](int32_t units, int64_t amount) {
                      writeAll(fd, "done " + std::to_string(units) + " " + std::to_string(amount) +
                                       "\n");
                  }});
        },
        false);
    std::istringstream lines(outcome.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("start ", 0) == 0) {
            report.lastStarted = std::stoi(line.substr(6));
        } else if (line.rfind("fault ", 0) == 0) {
            // The unit comes before the first tab and a faultLine after it. In "fault 7", tab,
            // "3", tab, "128", tab, "x" the tab is at index 7, so substr(6, 1) yields unit 7 and
            // parseFault gets the rest.
            const size_t tab = line.find('\t');
            report.fault = std::make_pair(std::stoi(line.substr(6, tab - 6)),
                                          parseFault(line.substr(tab + 1)));
        } else if (line.rfind("done ", 0) == 0) {
            std::istringstream numbers(line.substr(5));
            numbers >> report.units >> report.amount;
            report.done = true;
        }
    }
    // A fault already explains the run, so a crash is recorded only without one. A child that
    // exits with status 0 but never reports done has an empty description and becomes "ended
    // early".
    if (!report.fault && (!report.done || !outcome.clean)) {
        report.crashed = true;
        report.crash =
            outcome.description.empty() ? std::string("ended early") : outcome.description;
    }
    return report;
}

}  // namespace host::validator
