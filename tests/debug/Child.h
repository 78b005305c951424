// Child processes of the debug tests: started without a shell, their
// standard output and error read together.
#pragma once

#include <string>
#include <vector>

namespace debugtest {

struct Child {
  int pid = -1;
  int out = -1;
  std::string output;
};

Child Spawn(const std::vector<std::string>& argv);
// Reads what the child wrote so far (never blocks).
void Collect(Child& child);
// Waits at most seconds for the child (then kills it): its exit code, or -1.
int Finish(Child& child, int seconds);

}  // namespace debugtest
