// Waiting in tests for the event itself: a condition checked again and again
// until it holds, bounded by wall-clock time. A bound counted in checks or in
// pauses is no bound at all on a loaded machine: a pause of a few
// milliseconds can last far longer there, and a check that returns early when
// something arrives lasts far less, so a count can run out in a fraction of
// the time the event takes.
#pragma once

#include <chrono>
#include <thread>

namespace testwait {

// The bound for an event that must come. A test that passes never waits it
// out; on a loaded machine a thread can wait seconds for its turn.
constexpr double kEventSeconds = 60;

// Checks `done` until it holds, pausing `pauseMs` between checks; false once
// `seconds` have passed (the condition is checked at least once, and again
// at the end).
template <typename Done>
bool Until(Done done, double seconds = kEventSeconds, int pauseMs = 2) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
  while (!done()) {
    if (steady_clock::now() >= end)
      return done();
    std::this_thread::sleep_for(milliseconds(pauseMs));
  }
  return true;
}

}  // namespace testwait
