#include "server/call_stop.h"

#include <initializer_list>

namespace velk::server {

volatile sig_atomic_t call_stop = 0;

namespace {

void on_stop(int) { call_stop = 1; }

}  // namespace

void catch_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_stop;  // no SA_RESTART: a wait ends at once
    for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace velk::server
