// The signal handler that removes temporary output files. A handler can
// reach no run record, so this file keeps process-wide state: a few
// slots, each holding a copy of a temporary file's path made before the
// file is written. The handler only unlinks those paths, resets the signal
// to its default action and raises it again, all async-signal-safe, so the
// exit status still tells which signal ended the run.
#include "output/output_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace
{

// Every signal whose default action ends the process and that a program
// can catch: those others send or the kernel sends for a limit (a terminal,
// kill, alarm, timers, CPU time, file size, a closed pipe, the real-time
// signals), then those of the program's own faults (abort, a bad address, a
// bad instruction, a division by zero, a bad system call, a trap).
void cleanup_signals(sigset_t *set)
{
    sigemptyset(set);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM,
                  SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP})
        sigaddset(set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; s++)
        sigaddset(set, s);
}

// A slot is free, being filled or emptied (not to be read), or holds a path
// with its check. The handler reads a path only in the last state, copies
// it, and removes it only when the copy still gives its check and has the
// form of a temporary name: a fault may come from memory overwritten, and
// a path damaged must not name some other file.
enum SlotState { SLOT_FREE, SLOT_BUSY, SLOT_HELD };

struct TempSlot {
    std::atomic<int> state{SLOT_FREE};
    uint64_t check = 0;
    char path[PATH_MAX] = {};
};

constexpr int TEMP_SLOTS = 8;
TempSlot temp_slots[TEMP_SLOTS];
std::atomic<bool> handler_installed{false};

// FNV-1a over the path's bytes.
uint64_t path_check(const char *path)
{
    uint64_t h = 14695981039346656037ull;
    for (const char *p = path; *p != '\0'; p++)
        h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
}

// The form output_file.cpp gives a temporary name: DIR "/." NAME ".tmp-"
// and six letters or digits.
bool has_temp_form(const char *path, size_t length)
{
    const char suffix[] = ".tmp-";
    const size_t tail = sizeof suffix - 1 + 6;
    if (length < tail + 2)
        return false;
    const char *end = path + length;
    if (std::memcmp(end - tail, suffix, sizeof suffix - 1) != 0)
        return false;
    for (const char *p = end - 6; p < end; p++) {
        char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    const char *slash = end - tail;
    while (slash > path && *slash != '/')
        slash--;
    return *slash == '/' && slash[1] == '.';
}

void remove_temp_files_and_reraise(int signal_number)
{
    int saved = errno;
    for (TempSlot &slot : temp_slots) {
        if (slot.state.load(std::memory_order_acquire) != SLOT_HELD)
            continue;
        char copy[PATH_MAX];
        size_t length = 0;
        while (length < PATH_MAX - 1 && slot.path[length] != '\0') {
            copy[length] = slot.path[length];
            length++;
        }
        copy[length] = '\0';
        if (path_check(copy) == slot.check && has_temp_form(copy, length))
            unlink(copy);
    }
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);   // delivered once the handler returns and the mask is restored
    errno = saved;
}

void install_handler()
{
    if (handler_installed.exchange(true))
        return;
    struct sigaction action = {};
    action.sa_handler = remove_temp_files_and_reraise;
    cleanup_signals(&action.sa_mask);
    for (int s = 1; s < NSIG; s++) {
        // A signal the run was started ignoring (nohup and the like) stays
        // ignored, and one that has a handler already (a sanitizer's) keeps it.
        struct sigaction before;
        if (sigismember(&action.sa_mask, s) == 1 && sigaction(s, nullptr, &before) == 0 &&
            !(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_DFL)
            sigaction(s, &action, nullptr);
    }
}

}   // namespace

void begin_output_guard(sigset_t *saved)
{
    sigset_t blocked;
    cleanup_signals(&blocked);
    sigprocmask(SIG_BLOCK, &blocked, saved);
}

void end_output_guard(const sigset_t *saved)
{
    sigprocmask(SIG_SETMASK, saved, nullptr);
}

int remember_temp_file(const char *path)
{
    install_handler();
    size_t length = std::strlen(path);
    if (length >= PATH_MAX)
        return -1;
    for (TempSlot &slot : temp_slots) {
        int expected = SLOT_FREE;
        if (!slot.state.compare_exchange_strong(expected, SLOT_BUSY))
            continue;
        std::memcpy(slot.path, path, length + 1);
        slot.check = path_check(slot.path);
        slot.state.store(SLOT_HELD, std::memory_order_release);
        return 0;
    }
    return -1;
}

void forget_temp_file(const char *path)
{
    for (TempSlot &slot : temp_slots) {
        int expected = SLOT_HELD;
        if (slot.state.load() != SLOT_HELD || std::strcmp(slot.path, path) != 0 ||
            !slot.state.compare_exchange_strong(expected, SLOT_BUSY))
            continue;
        slot.path[0] = '\0';
        slot.check = 0;
        slot.state.store(SLOT_FREE, std::memory_order_release);
        return;
    }
}
