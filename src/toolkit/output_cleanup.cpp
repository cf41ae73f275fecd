// The signal handler that removes temporary output files. A handler can
// reach no run record, so this file alone keeps process-wide state: a few
// slots, each holding a copy of a temporary file's path made before the
// file is written. The handler only unlinks those paths, resets the signal
// to its default action and raises it again, all async-signal-safe, so the
// exit status still tells which signal ended the run.
#include "toolkit/output_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int TEMP_SLOTS = 8;

// The paths the handler removes; null where a slot is free.
std::atomic<char *> temp_slots[TEMP_SLOTS];
std::atomic<bool> handler_installed{false};

void remove_temp_files_and_reraise(int signal_number)
{
    int saved = errno;
    for (std::atomic<char *> &slot : temp_slots) {
        char *path = slot.load();
        if (path != nullptr)
            unlink(path);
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
    sigemptyset(&action.sa_mask);
    for (int s : CLEANUP_SIGNALS)
        sigaddset(&action.sa_mask, s);
    for (int s : CLEANUP_SIGNALS) {
        struct sigaction before;
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;   // nohup and the like: the signal stays ignored
        sigaction(s, &action, nullptr);
    }
}

}   // namespace

void begin_output_guard(sigset_t *saved)
{
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int s : CLEANUP_SIGNALS)
        sigaddset(&blocked, s);
    sigprocmask(SIG_BLOCK, &blocked, saved);
}

void end_output_guard(const sigset_t *saved)
{
    sigprocmask(SIG_SETMASK, saved, nullptr);
}

int remember_temp_file(const char *path)
{
    install_handler();
    char *copy = strdup(path);
    if (copy == nullptr)
        return -1;
    for (std::atomic<char *> &slot : temp_slots) {
        char *expected = nullptr;
        if (slot.compare_exchange_strong(expected, copy))
            return 0;
    }
    std::free(copy);
    return -1;
}

void forget_temp_file(const char *path)
{
    for (std::atomic<char *> &slot : temp_slots) {
        char *held = slot.load();
        if (held != nullptr && std::strcmp(held, path) == 0 && slot.compare_exchange_strong(held, nullptr)) {
            std::free(held);
            return;
        }
    }
}
