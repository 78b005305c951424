// A data-bound form walked with the pointer and the keys, typing included:
// apps/data_walk_x11.xml shows an item's columns in fields of every kind that
// binds (entry fields, a date picker, a check box, a fixed and an editable
// choice, a radio button, a static text, a signature pad, and a calendar,
// which holds no value) and all items in a grid, whose columns are of every
// type the store holds (texts of both widths, whole numbers signed and not
// from a byte to 64 bits, real numbers of both sizes, a decimal, dates, flags,
// bytes), moves, adds rows, opens a modal dialog from its
// script and opens and closes a second form. After every batch of random
// events the program answers a key within a bound (a crash or a hang fails
// at once). At the end the form closes and commits; a second run over the
// same file reads every row back fresh: each row shows what the grid showed,
// and the row the form was on shows what its fields showed. What the program
// refused it said so in a message box. The walk goes on in the program
// started again after every few hundred events or a click on OK.
// WALK_SEED and WALK_EVENTS run another walk by hand.
#include "WidgetX11.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

using formtest::X11App;
using widgettest::N;
using widgettest::Xdo;

namespace {

// Waits, within its own bound rather than the test's budget for waits (a
// long walk waits thousands of times), for a window named by the pattern.
bool AwaitWindow(const std::string& pattern, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (!uitest::WindowNamed(pattern).empty())
      return true;
    if (std::chrono::steady_clock::now() >= end)
      return false;
    uitest::XServer::Output("sleep 0.05");
  }
}

// What one run printed: the last "closing" report (or the check run's rows),
// in lines by their first word.
struct Report {
  int current = -1;            // the record the form was on
  std::string fields;          // what its fields showed
  std::vector<std::string> rows;            // what the grid showed, row by row
  std::map<int, std::string> checked;       // the check run: fields by record
};

Report Read(const std::string& out) {
  Report r;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    std::string rest;
    std::getline(words, rest);
    if (!rest.empty() && rest[0] == ' ')
      rest.erase(0, 1);
    if (first == "closing") {
      int count = 0;
      std::istringstream(rest) >> count >> r.current;
      r.rows.clear();
    } else if (first == "fields") {
      r.fields = rest;
    } else if (first == "row") {
      r.rows.push_back(rest);
    } else if (first == "check") {
      int index = -1;
      std::istringstream(rest) >> index;
      r.checked[index] = rest.substr(rest.find(' ') + 1);
    }
  }
  return r;
}

// A text as the script's escape() writes it: characters outside
// A-Z a-z 0-9 @*_+-./ as %XX, beyond Latin-1 as %uXXXX (UTF-16 units).
std::string Escaped(const std::string& utf8) {
  std::u16string units;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = uint8_t(utf8[i]);
    const int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = more == 0 ? c : c & (0x3F >> more);
    for (int k = 1; k <= more && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (uint8_t(utf8[i + k]) & 0x3F);
    i += 1 + more;
    if (cp >= 0x10000) {
      units += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      units += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      units += char16_t(cp);
    }
  }
  std::string out;
  char hex[8];
  for (char16_t u : units) {
    if ((u < 128 && std::isalnum(int(u))) || (u < 128 && std::strchr("@*_+-./", int(u)) && u != 0)) {
      out += char(u);
    } else {
      std::snprintf(hex, sizeof hex, u < 256 ? "%%%02X" : "%%u%04X", unsigned(u));
      out += hex;
    }
  }
  return out;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  std::istringstream in(line);
  while (std::getline(in, word, ' '))
    words.push_back(word);
  if (!line.empty() && line.back() == ' ')
    words.push_back("");
  return words;
}

// A text the script's escape() wrote, with its %XX (Latin-1) units back as
// they were; what a number or a date shows never holds more.
std::string Unescaped(const std::string& escaped) {
  std::string text;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '%' && i + 2 < escaped.size() && escaped[i + 1] != 'u') {
      text += char(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      text += escaped[i];
    }
  }
  return text;
}

// A number's text with the blanks around it taken off: what a field that
// was typed into shows (" 5", escaped "%205").
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Two numbers as shown (escaped) and as stored: the same, or both empty.
// The form may show fewer digits than the file holds, and blanks around
// the digits that were typed. A 32-bit real column (`single`) holds them to
// its own precision (0.1 is kept as 0.100000001490116).
bool SameNumber(const std::string& shownEscaped, const std::string& stored, bool single = false) {
  const std::string shown = Trimmed(Unescaped(shownEscaped));
  if (shown.empty() || stored.empty())
    return shown == stored;
  char* end = nullptr;
  const double a = std::strtod(shown.c_str(), &end);
  if (*end)
    return false;
  const double b = std::strtod(stored.c_str(), &end);
  if (*end)
    return false;
  if (single)
    return float(a) == float(b);
  return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// A date and time as the grid shows it ("M/D/YYYY", "h:mm:ss AM" or both,
// escaped) and as stored ("YYYY-MM-DD hh:mm:ss"): the same moment. A part
// left out must be the empty one: the day the dates count from, or midnight.
bool SameMoment(const std::string& shown, const std::string& stored) {
  if (shown.empty() || stored.empty())
    return shown == stored;
  const std::string text = Unescaped(shown);
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, se = 0;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    char tail = 0;
    if (word.find('/') != std::string::npos) {
      if (std::sscanf(word.c_str(), "%d/%d/%d%c", &mo, &d, &y, &tail) != 3)
        return false;
    } else if (word.find(':') != std::string::npos) {
      if (std::sscanf(word.c_str(), "%d:%d:%d%c", &h, &mi, &se, &tail) != 3 || !(in >> word) ||
          (word != "AM" && word != "PM") || h < 1 || h > 12)
        return false;
      h = h % 12 + (word == "PM" ? 12 : 0);
    } else {
      return false;
    }
  }
  char expect[32];
  std::snprintf(expect, sizeof expect, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, se);
  return stored == expect;
}

// The columns read from the file, the grid's cells and the fields the
// form's report gives for a row.
constexpr size_t kStoredColumns = 17, kGridColumns = 17, kFields = 11;

class DataWalkX11 : public widgettest::WidgetX11 {
protected:
  void SetUp() override {
    widgettest::WidgetX11::SetUp();
    if (IsSkipped())
      return;
    if (!uitest::XServer::Have("sqlite3"))
      GTEST_SKIP() << "sqlite3 missing";
  }

  void Start(int seconds) {
    m_probes = 0;
    m_seconds = seconds;
    m_run.Start(m_scratch.Path("data_walk_x11.xml"), MORVANE_LOADER, seconds);
    ASSERT_TRUE(X11App::WaitForCaption("Data ready")) << m_run.Err();
    ASSERT_TRUE(FindClient(m_cx, m_cy));
  }

  // The program takes a key: Escape closes what is open (a list, the
  // dialog, a message box), then F8 counts up in the main form's caption.
  bool Answers() {
    Xdo({"key", "Escape", "key", "Escape", "key", "F8"});
    if (AwaitWindow("^Data alive " + N(++m_probes) + "$"))
      return true;
    Keep("unanswered");
    // A program whose windows are gone has ended: how it ended.
    if (uitest::WindowNamed("^Data ").empty()) {
      const int code = m_run.Join();
      std::printf("server %s; the program ended with %d (%s)\n",
                  widgettest::Sh("xdpyinfo >/dev/null && echo up || echo gone").c_str(), code, Ending(code).c_str());
    }
    return false;
  }

  // How a program run under `timeout -s KILL` through the shell ended: the
  // bound's kill answers 137 (a run that outlived the bound Start gave it,
  // waits of the test's own included; the shell says "Killed"), a signal of
  // its own 128 and the signal's number.
  std::string Ending(int code) const {
    if (code == 137)
      return "SIGKILL: the run outlived its " + N(m_seconds) + " s bound, or the system killed it";
    if (code > 128)
      return "signal " + N(code - 128);
    return code < 0 ? "status unknown" : "exit code " + N(code);
  }

  // The screen as a picture in the test's output folder, and the names of
  // the windows shown, for a failure to be looked at.
  void Keep(const std::string& what) {
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    if (!m_run.Server().Screenshot(&px, &w, &h))
      return;
    const std::string path = "/tmp/datawalk_" + what + ".ppm";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", w, h);
      for (uint32_t p : px) {
        const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
        std::fwrite(rgb, 1, 3, f);
      }
      std::fclose(f);
    }
    std::printf("screen kept in %s; windows: %s\n", path.c_str(),
                widgettest::Sh("xdotool search --onlyvisible --name . getwindowname %@").c_str());
  }

  // The program closed its form itself (a click on OK) and ended.
  bool Ended() {
    return m_run.Out().find("closing") != std::string::npos && uitest::WindowNamed("^Data [ra]").empty();
  }

  // Ends the walk: F9 closes the form, which commits. A value the program
  // refuses at the close is said in a message box and keeps the form open:
  // the box is answered and F7 loads the fields from their row again, and
  // F9 closes once more.
  bool Finish() {
    if (Ended())
      return true;
    Xdo({"key", "Escape", "key", "Escape", "key", "F9"});
    for (int round = 0; round < 5; ++round) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (std::chrono::steady_clock::now() < end) {
        if (uitest::WindowNamed("^Data [ra]").empty())
          return true;
        if (!uitest::WindowNamed("^DataWalk Error$").empty())
          break;
        uitest::XServer::Output("sleep 0.05");
      }
      if (uitest::WindowNamed("^DataWalk Error$").empty())
        return false;
      Xdo({"key", "Return"});
      Xdo({"key", "F7", "key", "F9"});
    }
    return false;
  }

  // Some events at random over the form and its second form: moves, clicks,
  // double clicks, drags, navigation keys, and text typed where the focus
  // is. The program answers after every batch.
  // Walks from event `from` up to `events`; answers the event after the
  // last one made, which is before `events` when a click on OK ended the
  // program.
  int Walk(std::mt19937& random, unsigned seed, int from, int events) {
    static const char* const kKeys[] = {"Up",   "Down",      "Left",   "Right",     "Tab",   "shift+Tab",
                                        "Home", "End",       "Prior",  "Next",      "Return", "F2",
                                        "space", "BackSpace", "Delete", "shift+Down", "ctrl+a", "alt+Down"};
    static const char kText[] = "0123456789-.:/ abcXyz";
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    constexpr int kBatch = 12;
    for (int first = from; first < events; first += kBatch) {
      std::vector<std::string> steps;
      std::string said;
      for (int i = first; i < first + kBatch && i < events; ++i) {
        // Most events on the main form, some on the second form beside it.
        const int x = m_cx + pick(680), y = m_cy + pick(470);
        std::vector<std::string> step;
        switch (pick(12)) {
          case 0:
          case 1:
            step = {"mousemove", N(x), N(y)};
            break;
          case 2:
          case 3:
          case 4:
            step = {"mousemove", N(x), N(y), "click", "1"};
            break;
          case 5:
            step = {"mousemove", N(x), N(y), "click", "--repeat", "2", "1"};
            break;
          case 6:
            step = {"mousemove", N(x), N(y), "mousedown", "1", "mousemove", N(std::max(0, x + pick(60) - 30)),
                    N(std::max(0, y + pick(40) - 20)), "mouseup", "1"};
            break;
          case 7:
          case 8: {
            std::string text;
            for (int n = 1 + pick(6); n > 0; --n)
              text += kText[pick(int(sizeof kText) - 1)];
            step = {"type", "--", text};
            break;
          }
          default:
            step = {"key", kKeys[pick(int(sizeof kKeys / sizeof kKeys[0]))]};
            break;
        }
        for (const std::string& word : step)
          said += " " + word;
        said += ";";
        // xdotool takes every word after "type" as text: typing ends a call.
        if (step[0] == "type") {
          if (!steps.empty())
            Xdo(steps);
          steps.clear();
          Xdo(step);
        } else {
          steps.insert(steps.end(), step.begin(), step.end());
        }
      }
      if (!steps.empty())
        Xdo(steps);
      // A click on OK closes the form, which commits and ends the program.
      if (Ended())
        return first + kBatch;
      if (Answers())
        continue;
      // The close that the click began may have ended the program only
      // after the look above.
      if (Ended())
        return first + kBatch;
      ADD_FAILURE() << "seed " << seed << ", events " << first << "..: xdotool" << said << "\n"
                    << m_run.Err() << "\n---\n" << m_run.Out();
      return events;
    }
    return events;
  }

  // The file itself, read with the sqlite3 tool: each item's columns (name,
  // qty, price, born as "YYYY-MM-DD hh:mm:ss", born's day, paid, kind, note,
  // wide, big, count, ratio, amount, tiny, urgent, pic's bytes as text, day
  // as "YYYY-MM-DD hh:mm:ss"), a NULL as an empty text.
  std::vector<std::vector<std::string>> ReadFile() {
    const std::string rows = widgettest::Sh(
        "sqlite3 -ascii -nullvalue '' '" + m_scratch.Path("items.db") +
        "' \"SELECT name, qty, price, "
        "CASE WHEN born IS NULL THEN '' ELSE COALESCE(strftime('%Y-%m-%d %H:%M:%S', born), 'unreadable ' || born) END, "
        "COALESCE(date(born), ''), CASE paid WHEN 1 THEN 'true' WHEN 0 THEN 'false' ELSE paid END, kind, note, "
        "wide, big, count, ratio, amount, tiny, CASE urgent WHEN 1 THEN 'true' WHEN 0 THEN 'false' ELSE urgent END, "
        "CAST(pic AS TEXT), "
        "CASE WHEN day IS NULL THEN '' ELSE COALESCE(strftime('%Y-%m-%d %H:%M:%S', day), 'unreadable ' || day) END "
        "FROM items ORDER BY id\"");
    std::vector<std::vector<std::string>> stored;
    std::istringstream in(rows);
    std::string row;
    while (std::getline(in, row, '\x1e')) {
      std::vector<std::string> cols;
      std::istringstream cells(row);
      std::string cell;
      while (std::getline(cells, cell, '\x1f'))
        cols.push_back(cell);
      cols.resize(kStoredColumns);
      stored.push_back(cols);
    }
    return stored;
  }

  // The grid's rows that were stored, in order: all but the new rows that
  // never received a value, which the grid shows with every cell empty. The
  // row the form was on shows its values in the fields rather than the
  // grid: a new one was stored when the file holds one row more than the
  // others, and if not, its fields must show no value that was lost.
  std::vector<size_t> StoredRows(const Report& shown, size_t count) {
    std::vector<size_t> kept;
    const size_t current = size_t(shown.current - 1);
    bool currentIsNew = false;
    for (size_t r = 0; r < shown.rows.size(); ++r) {
      const bool empty = shown.rows[r].find_first_not_of(' ') == std::string::npos;
      if (r == current && empty)
        currentIsNew = true;
      else if (!empty)
        kept.push_back(r);
    }
    if (currentIsNew && count == kept.size() + 1) {
      kept.push_back(current);
      std::sort(kept.begin(), kept.end());
    } else if (currentIsNew) {
      std::vector<std::string> f = Words(shown.fields);
      f.resize(kFields);
      EXPECT_TRUE(f[0].empty() && f[1].empty() && f[2].empty() && f[3] == "none" && f[6].empty() &&
                  f[7].empty() && f[8] == "false" && f[9].empty() && f[10].empty())
          << "a new row showing values in its fields was not stored: " << shown.fields;
    }
    return kept;
  }

  // The grid's cells past note (wide big count ratio amount tiny urgent pic
  // day, words 8 to 16) against the stored columns 8 to 16; on the row the
  // form was on, only those that no field shows.
  static void CheckGridTail(const std::vector<std::string>& g, const std::vector<std::string>& s,
                            const std::string& where, bool current) {
    for (int c : {9, 12, 13})
      EXPECT_TRUE(SameNumber(g[c], s[c])) << where << ", column " << c + 1 << " stored " << s[c];
    EXPECT_TRUE(SameNumber(g[11], s[11], true)) << where << ", ratio stored " << s[11];
    EXPECT_TRUE(SameMoment(g[16], s[16])) << where << ", day stored " << s[16];
    if (current)
      return;
    EXPECT_EQ(Escaped(s[8]), g[8]) << where << ", wide";
    EXPECT_TRUE(SameNumber(g[10], s[10])) << where << ", count stored " << s[10];
    EXPECT_EQ(s[14], g[14]) << where << ", urgent";
    EXPECT_EQ(Escaped(s[15]), g[15]) << where << ", pic";
  }

  // Each stored item as the walk's form showed it at the close: the grid
  // for every row, the fields for the row the form was on (and the grid for
  // its columns that no field shows).
  void CheckFile(const Report& shown, const std::vector<std::vector<std::string>>& stored,
                 const std::vector<size_t>& kept) {
    for (size_t k = 0; k < stored.size(); ++k) {
      const std::vector<std::string>& s = stored[k];
      const size_t r = kept[k];
      // id name qty price born paid kind note wide big count ratio amount tiny urgent pic day
      std::vector<std::string> g = Words(shown.rows[r]);
      g.resize(kGridColumns);
      const std::string where = "row " + N(int(r) + 1) + " shown " + shown.rows[r];
      if (int(r) + 1 == shown.current) {
        // name qty price day paid kind note wide urgent count pic
        std::vector<std::string> f = Words(shown.fields);
        f.resize(kFields);
        EXPECT_EQ(Escaped(s[0]), f[0]) << "the name of the record the form was on";
        EXPECT_TRUE(SameNumber(f[1], s[1])) << "qty shown " << f[1] << ", stored " << s[1];
        EXPECT_TRUE(SameNumber(f[2], s[2])) << "price shown " << f[2] << ", stored " << s[2];
        EXPECT_EQ(s[4].empty() ? "none" : s[4], f[3]) << "born";
        EXPECT_EQ(s[5].empty() ? "false" : s[5], f[4]) << "paid";
        // The fixed choice shows its first item for a value that is none of
        // its choices (NULL, or a text typed into the grid's cell); left
        // untouched, it stores nothing back.
        const bool choice = s[6] == "a" || s[6] == "b" || s[6] == "c";
        EXPECT_EQ(choice ? s[6] : "a", f[5]) << "kind, stored " << s[6];
        EXPECT_EQ(Escaped(s[7]), f[6]) << "note";
        EXPECT_EQ(Escaped(s[8]), f[7]) << "wide";
        EXPECT_EQ(s[14].empty() ? "false" : s[14], f[8]) << "urgent";
        EXPECT_TRUE(SameNumber(f[9], s[10])) << "count shown " << f[9] << ", stored " << s[10];
        EXPECT_EQ(Escaped(s[15]), f[10]) << "pic";
        CheckGridTail(g, s, where, true);
        continue;
      }
      EXPECT_EQ(Escaped(s[0]), g[1]) << where;
      EXPECT_TRUE(SameNumber(g[2], s[1])) << where << ", qty stored " << s[1];
      EXPECT_TRUE(SameNumber(g[3], s[2])) << where << ", price stored " << s[2];
      EXPECT_TRUE(SameMoment(g[4], s[3])) << where << ", born stored " << s[3];
      EXPECT_EQ(s[5], g[5]) << where;
      EXPECT_EQ(Escaped(s[6]), g[6]) << where;
      EXPECT_EQ(Escaped(s[7]), g[7]) << where;
      CheckGridTail(g, s, where, false);
    }
  }

  // The walk's run has ended: the file read with the sqlite3 tool, then a
  // second run over the same file reads every row back and the form shows
  // each; both must hold what the walk's form and grid showed at the close.
  // Closes the form, sees the program end well and checks what it stored;
  // then takes the check run's mark off the file, so that the next program
  // walks it again.
  void EndAndCheck() {
    ASSERT_TRUE(Finish()) << m_run.Err();
    ASSERT_EQ(m_run.Join(), 0) << m_run.Err();
    CheckStored();
    if (testing::Test::HasFailure())
      return;
    widgettest::Sh("sqlite3 '" + m_scratch.Path("items.db") + "' 'DELETE FROM marks'");
  }

  void CheckStored() {
    const std::string walked = m_run.Out();
    const Report before = Read(walked);
    ASSERT_FALSE(before.rows.empty()) << walked;
    const std::vector<std::vector<std::string>> stored = ReadFile();
    const std::vector<size_t> kept = StoredRows(before, stored.size());
    ASSERT_EQ(stored.size(), kept.size()) << walked;
    CheckFile(before, stored, kept);
    if (testing::Test::HasFailure())
      std::printf("%s\n", walked.c_str());
    widgettest::Sh("sqlite3 '" + m_scratch.Path("items.db") + "' \"INSERT INTO marks VALUES ('check')\"");
    m_run.Start(m_scratch.Path("data_walk_x11.xml"));
    ASSERT_EQ(m_run.Join(), 0) << m_run.Err();
    const Report after = Read(m_run.Out());
    ASSERT_EQ(after.rows.size(), kept.size()) << walked << "\n---\n" << m_run.Out();
    // The key of a new row is the database's to give: the grid shows it
    // once the row is stored. The other cells must be as they were shown.
    auto values = [](const std::string& row) { return row.substr(row.find(' ') + 1); };
    for (size_t k = 0; k < kept.size(); ++k) {
      if (int(kept[k]) + 1 != before.current) {
        EXPECT_EQ(values(after.rows[k]), values(before.rows[kept[k]])) << "row " << kept[k] + 1;
      } else {
        ASSERT_TRUE(after.checked.count(int(k) + 1)) << m_run.Out();
        // The number fields show what was typed ("01.5") until they are
        // loaded again; the number is what must hold.
        std::vector<std::string> read = Words(after.checked.at(int(k) + 1)), shown = Words(before.fields);
        read.resize(kFields);
        shown.resize(kFields);
        for (size_t w = 0; w < kFields; ++w)
          EXPECT_TRUE(w == 1 || w == 2 || w == 9 ? SameNumber(read[w], Trimmed(Unescaped(shown[w]))) : read[w] == shown[w])
              << "the record the form was on, field " << w + 1 << ": " << after.checked.at(int(k) + 1) << " / "
              << before.fields;
      }
    }
  }

  uitest::ScopedEnv m_log{"MORVANE_LOG_MESSAGE_BOXES", "1"};
  widgettest::Scratch m_scratch{"data_walk_x11.xml"};
  int m_cx = 0, m_cy = 0, m_probes = 0, m_seconds = 0;
};

}  // namespace

// A value the form refuses when the user moves on is said in a message box
// that takes the keys at once, whatever the move was made with: Return
// answers it without a click, and the form takes keys again.
TEST_F(DataWalkX11, TheMessageBoxOfARefusedValueTakesTheKeys) {
  ASSERT_NO_FATAL_FAILURE(Start(X11App::kAppSeconds));
  struct Case {
    const char* what;
    int x, y;        // the click that moves on, client coordinates
    bool clickAway;  // then a click beside the form, where no window of the program is
    int dragX = 0;   // the press moves this far left before the release (past the drag threshold);
                     // the press, the move, the release and the click beside go in one xdotool run,
                     // before the box is seen, as the walk sends them
    bool inGrid = false;  // the value is typed into the grid's price cell instead of the price field
  } cases[] = {{"the Next button", 420, 22, false}, {"the Prev button", 356, 22, false},
               {"the New button", 356, 54, false},  {"the OK button", 410, 314, false},
               {"the OK button, then a click beside the form", 410, 314, true},
               {"the OK button pressed and moved within it, then a click beside the form", 432, 314, true, 22},
               {"a grid cell's editor, then the OK button", 410, 314, false, 0, true},
               {"a grid cell's editor, then the OK button pressed and moved, then a click beside the form", 432, 314, true, 22, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.inGrid)
      Xdo({"mousemove", N(m_cx + 199), N(m_cy + 149), "click", "1", "type", "--", "99yzX4"});
    else
      Xdo({"mousemove", N(m_cx + 60), N(m_cy + 86), "click", "1", "key", "ctrl+a", "type", "--", "-z7"});
    std::vector<std::string> move = {"mousemove", N(m_cx + c.x), N(m_cy + c.y), "click", "1"};
    if (c.dragX)
      move = {"mousemove", N(m_cx + c.x), N(m_cy + c.y), "mousedown", "1", "mousemove", N(m_cx + c.x - c.dragX),
              N(m_cy + c.y), "mouseup", "1"};
    const std::vector<std::string> away = {"mousemove", N(m_cx + 655), N(m_cy + 142), "click", "1"};
    if (c.clickAway && c.dragX)
      move.insert(move.end(), away.begin(), away.end());
    Xdo(move);
    ASSERT_TRUE(AwaitWindow("^DataWalk Error$")) << m_run.Err();
    if (c.clickAway && !c.dragX)
      Xdo(away);
    Xdo({"key", "Return"});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!uitest::WindowNamed("^DataWalk Error$").empty() && std::chrono::steady_clock::now() < end)
      uitest::XServer::Output("sleep 0.05");
    if (!uitest::WindowNamed("^DataWalk Error$").empty())
      Keep("box_without_keys");
    ASSERT_TRUE(uitest::WindowNamed("^DataWalk Error$").empty()) << "Return did not reach the box";
    ASSERT_TRUE(Answers()) << m_run.Err();
    Xdo({"key", "F7"});
  }
  ASSERT_TRUE(Finish()) << m_run.Err();
  ASSERT_EQ(m_run.Join(), 0) << m_run.Err();
}

// The form closed by a key while the mouse button is held down on one of its
// elements, each of which follows the pointer while it is pressed: the
// press ends with the form, and the program ends once the form has closed
// (an element's hold on the mouse that outlives its window would keep the
// program running with no window, busy, never ending).
TEST_F(DataWalkX11, AFormClosedWhileAnElementIsPressedLetsTheProgramEnd) {
  const struct Case {
    const char* what;
    int x, y;                 // the press, client coordinates
    bool clickFirst = false;  // a click there before (a grid cell's editor opens)
    const char* held = "";    // a key while the button is down, before F9
  } cases[] = {{"the check box", 180, 20},     {"a push button", 358, 23},  {"an entry field", 60, 86},
               {"the date picker", 60, 118}, {"the fixed choice", 200, 54}, {"the editable choice", 200, 86},
               {"a grid cell", 199, 178},     {"the grid's header", 120, 148}, {"the OK button", 410, 314},
               {"a grid cell's open editor, the edit ended by Return", 199, 178, true, "Return"},
               {"a grid cell's open editor, the edit ended by Escape", 199, 178, true, "Escape"},
               {"the check box, Space", 180, 20, false, "space"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Start(90));
    if (c.clickFirst)
      Xdo({"mousemove", N(m_cx + c.x), N(m_cy + c.y), "click", "1"});
    Xdo({"mousemove", N(m_cx + c.x), N(m_cy + c.y), "mousedown", "1"});
    if (*c.held)
      Xdo({"key", c.held});
    Xdo({"mousemove", N(m_cx + c.x + 3), N(m_cy + c.y + 2), "key", "F9"});
    Xdo({"mouseup", "1"});
    EXPECT_TRUE(Finish()) << m_run.Err();
    EXPECT_EQ(m_run.Join(), 0) << m_run.Err();
    if (HasFailure())
      return;
  }
}

// On the row the form is on, the grid's cells of a field the user left alone
// and of one the user typed into are edited: the first field shows the
// grid's value at once, the second keeps what the user typed, and the close
// stores both as shown.
TEST_F(DataWalkX11, AGridEditUnderAnUntouchedFieldIsShownAndTheUsersOwnTextStays) {
  ASSERT_NO_FATAL_FAILURE(Start(X11App::kAppSeconds));
  Xdo({"mousemove", N(m_cx + 60), N(m_cy + 54), "click", "1", "key", "ctrl+a", "type", "--", "8"});
  Xdo({"mousemove", N(m_cx + 91), N(m_cy + 149), "click", "1", "key", "ctrl+a", "type", "--", "Zed"});
  Xdo({"mousemove", N(m_cx + 145), N(m_cy + 149), "click", "1", "key", "ctrl+a", "type", "--", "77"});
  Xdo({"mousemove", N(m_cx + 199), N(m_cy + 149), "click", "1"});
  ASSERT_TRUE(Answers()) << m_run.Err();
  Xdo({"mousemove", N(m_cx + 60), N(m_cy + 86), "click", "1"});
  ASSERT_TRUE(Answers()) << m_run.Err();
  ASSERT_TRUE(Finish()) << m_run.Err();
  ASSERT_EQ(m_run.Join(), 0) << m_run.Err();
  const Report shown = Read(m_run.Out());
  std::vector<std::string> f = Words(shown.fields);
  f.resize(kFields);
  EXPECT_EQ(1, shown.current) << m_run.Out();
  EXPECT_EQ("Zed", f[0]) << "the untouched name field, after the grid's edit: " << m_run.Out();
  EXPECT_EQ("8", f[1]) << "the quantity the user typed: " << m_run.Out();
  const std::vector<std::vector<std::string>> stored = ReadFile();
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ("Zed", stored[0][0]);
  EXPECT_EQ("8", stored[0][1]);
}

// Opened and closed at once: the check run reads back what the form showed.
TEST_F(DataWalkX11, AFormClosedUntouchedStoresWhatItShowed) {
  ASSERT_NO_FATAL_FAILURE(Start(X11App::kAppSeconds));
  ASSERT_TRUE(Answers()) << m_run.Err();
  ASSERT_TRUE(Finish()) << m_run.Err();
  ASSERT_EQ(m_run.Join(), 0) << m_run.Err();
  CheckStored();
}

TEST_F(DataWalkX11, ARandomWalkWithTypingStoresWhatTheFormShowedOrSaysWhy) {
  const char* seedText = std::getenv("WALK_SEED");
  const char* eventsText = std::getenv("WALK_EVENTS");
  const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 11u;
  const int events = eventsText ? std::atoi(eventsText) : 600;
  std::mt19937 random(seed);
  // One program takes a part of the walk (a program runs for a bounded
  // time), then closes; a click on OK ends it earlier. Each time what it
  // stored is checked, and the walk goes on in the program started again
  // over the same file.
  constexpr int kEventsPerRun = 400;
  for (int done = 0; done < events;) {
    ASSERT_NO_FATAL_FAILURE(Start(X11App::kAppSeconds));
    done = Walk(random, seed, done, std::min(events, done + kEventsPerRun));
    ASSERT_FALSE(HasFailure());
    EndAndCheck();
    if (HasFailure())
      return;
  }
}

// The second form opened by its button, its date picker's drop-down opened
// by alt+Down, then a click in it or beside it: the drop-down ends or stays,
// the program answers and ends at F9 with what it stored intact. The second
// form's picker is bound to nothing, the main form's to the file.
TEST_F(DataWalkX11, TheSecondFormsDateDropDownAnswersAClickThenTheProgramEnds) {
  const struct Case {
    const char* what;
    bool onSide;     // the click at (x, y) is in the second form's client, else the main form's
    int x, y;
    bool sideShown;  // the second form is still open after the click
  } cases[] = {{"the Side button, a press outside that only ends the drop-down", false, 358, 86, true},
               {"the month \"Apr\" in the drop-down", true, 150, 175, true},
               {"the next year's arrow in the drop-down", true, 152, 153, true},
               {"a day in the drop-down", true, 100, 260, true},
               {"the main form beside the drop-down", false, 60, 86, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Start(X11App::kAppSeconds));
    Xdo({"mousemove", N(m_cx + 358), N(m_cy + 86)});
    Xdo({"click", "1"});
    ASSERT_TRUE(AwaitWindow("^Side$")) << m_run.Err();
    int sx = 0, sy = 0;
    ASSERT_TRUE(widgettest::FindColor(m_run.Server(), 0x0000FF, sx, sy));
    Xdo({"mousemove", N(sx + 40), N(sy + 132)});
    Xdo({"click", "1"});
    Xdo({"key", "alt+Down"});
    ASSERT_TRUE(AwaitWindow("^Morvane DateTime$")) << m_run.Err();
    Xdo({"mousemove", N((c.onSide ? sx : m_cx) + c.x), N((c.onSide ? sy : m_cy) + c.y)});
    Xdo({"click", "1"});
    ASSERT_TRUE(Answers()) << m_run.Err();
    EXPECT_EQ(!uitest::WindowNamed("^Side$").empty(), c.sideShown);
    EndAndCheck();
    if (HasFailure())
      return;
  }
}
