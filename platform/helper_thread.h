// Threads of the platform and its hosts that work for the program's own thread (the clock's
// scheduler, a device's reader, the toolkit) and take none of the signals a person or the
// system sends the process: Ctrl-C, a kill and a hang-up go to the thread that runs the
// program, which acts on them in order. (A signal for the process goes to any thread that
// does not block it; taken by two threads at once, two presses could be acted on before a
// third is counted.)
#pragma once

#include <pthread.h>

#include <csignal>
#include <thread>
#include <utility>

namespace platform {

template <class Work>
std::thread StartHelperThread(Work&& work) {
  sigset_t outside, before;
  sigemptyset(&outside);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&outside, s);
  pthread_sigmask(SIG_BLOCK, &outside, &before);  // the new thread starts with this mask
  std::thread thread(std::forward<Work>(work));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace platform
