// The steps of a seeded random walk with the pointer and the keys, as words
// for xdotool: moves, clicks, double clicks, short drags, right clicks, the
// wheel and keys, at random places of an area. The same seed and mix give
// the same steps, so that a failing walk repeats; each batch also comes as
// the "xdotool ..." trail a failure prints. Every draw is made in one fixed
// order (the place, the kind, then what the kind needs), which a walk's
// seeds rely on: keep it when adding to the mix.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace uitest {

struct WalkMix {
  // Each kind's share of the steps, in the order the kinds are drawn.
  int moves = 0, clicks = 0, doubleClicks = 0, drags = 0, rightClicks = 0, wheels = 0, keys = 0;
  // A drag ends up to this many pixels either way of its press (less one).
  int dragX = 0, dragY = 0;
  // The pause between a double click's two clicks (milliseconds, as
  // xdotool's --delay takes it); empty for xdotool's own.
  std::string doubleClickDelay;
  // The keys a key step picks from (xdotool's names).
  std::vector<std::string> keyNames;
};

// A batch of steps: the words for one xdotool run and its trail.
struct WalkBatch {
  std::vector<std::string> words;
  std::string trail;  // " mousemove 10 20; key Tab;" and so on
};

class WalkSteps {
public:
  WalkSteps(unsigned seed, WalkMix mix) : m_random(seed), m_mix(std::move(mix)) {}

  // count steps at places within the area (screen coordinates).
  WalkBatch Batch(int left, int top, int width, int height, int count) {
    WalkBatch batch;
    for (int i = 0; i < count; ++i) {
      const int x = left + Pick(width);
      const int y = top + Pick(height);
      const std::vector<std::string> step = Step(x, y);
      for (const std::string& word : step)
        batch.trail += " " + word;
      batch.trail += ";";
      batch.words.insert(batch.words.end(), step.begin(), step.end());
    }
    return batch;
  }

private:
  int Pick(int n) { return int(m_random() % unsigned(n)); }
  static std::string N(int n) { return std::to_string(n); }

  std::vector<std::string> Step(int x, int y) {
    const WalkMix& m = m_mix;
    int kind = Pick(m.moves + m.clicks + m.doubleClicks + m.drags + m.rightClicks + m.wheels + m.keys);
    if ((kind -= m.moves) < 0)
      return {"mousemove", N(x), N(y)};
    if ((kind -= m.clicks) < 0)
      return {"mousemove", N(x), N(y), "click", "1"};
    if ((kind -= m.doubleClicks) < 0) {
      if (m.doubleClickDelay.empty())
        return {"mousemove", N(x), N(y), "click", "--repeat", "2", "1"};
      return {"mousemove", N(x), N(y), "click", "--repeat", "2", "--delay", m.doubleClickDelay, "1"};
    }
    if ((kind -= m.drags) < 0) {
      const int toX = std::max(0, x + Pick(2 * m.dragX) - m.dragX);
      const int toY = std::max(0, y + Pick(2 * m.dragY) - m.dragY);
      return {"mousemove", N(x), N(y), "mousedown", "1", "mousemove", N(toX), N(toY), "mouseup", "1"};
    }
    if ((kind -= m.rightClicks) < 0)
      return {"mousemove", N(x), N(y), "click", "3"};
    if ((kind -= m.wheels) < 0) {
      const int turns = 1 + Pick(4);
      return {"mousemove", N(x), N(y), "click", "--repeat", N(turns), Pick(2) ? "4" : "5"};
    }
    return {"key", m.keyNames[size_t(Pick(int(m.keyNames.size())))]};
  }

  std::mt19937 m_random;
  WalkMix m_mix;
};

}  // namespace uitest
