// Threads of the platform and its hosts that work for the program's own thread (the clock's
// scheduler, a device's reader, the toolkit, and the threads a MIDI or sound stack starts when
// it is opened) and take none of the signals a person or the system sends the process: Ctrl-C,
// a kill and a hang-up go to the thread that runs the program, which acts on them in order. (A
// signal for the process goes to any thread that does not block it; taken by two threads at
// once, two presses could be acted on before a third is counted, and one taken by a stack's
// thread cuts short the call it was waiting in.)
#pragma once

#include <pthread.h>

#include <csignal>
#include <thread>
#include <utility>

namespace platform {

// While it lives, the calling thread blocks those signals, so that every thread it starts
// (its own, or a library's) starts blocking them too; then its mask is as it was. Kept also
// over a call that closes a JACK client: the JACK library puts back, as the process's last
// client closes, the mask under which its first one opened (blocked, as they are opened so),
// and the mask from before the call is put back after it.
class NewThreadsLeaveSignalsAlone {
 public:
  NewThreadsLeaveSignalsAlone() {
    sigset_t outside;
    sigemptyset(&outside);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&outside, s);
    pthread_sigmask(SIG_BLOCK, &outside, &before_);
  }
  ~NewThreadsLeaveSignalsAlone() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  NewThreadsLeaveSignalsAlone(const NewThreadsLeaveSignalsAlone&) = delete;
  NewThreadsLeaveSignalsAlone& operator=(const NewThreadsLeaveSignalsAlone&) = delete;

 private:
  sigset_t before_;
};

template <class Work>
std::thread StartHelperThread(Work&& work) {
  const NewThreadsLeaveSignalsAlone blocked;  // the new thread starts with this mask
  return std::thread(std::forward<Work>(work));
}

}  // namespace platform
