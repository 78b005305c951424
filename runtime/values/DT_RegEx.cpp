// Regular expressions: the engine (compiler and backtracking matcher) and the
// RegEx object over it.
#include "values/DT_RegEx.h"

//
// Program layout. unit 0 is the magic value; each node is three units
// (operation, the offset to the next node split into a high and a low part)
// followed by its operands:
//   EXACTLY  zero-terminated literal       ANYOF/ANYBUT  zero-terminated set
//   CLASS    the class letter              OPENN/CLOSEN  the group number
// Every other node has no operand. BRANCH nodes chain the alternatives of one
// choice; the operand of a BRANCH is the sequence of the alternative; BACK is
// the loop edge of a complex repetition (its next offset points backwards).
//
// Invariants:
//  - offsets are below 0x8000, since a program never exceeds MaxUnits units;
//  - the program ends with an END node reachable from the first BRANCH;
//  - STAR and PLUS wrap one single-character node (EXACTLY of one unit, ANY,
//    ANYOF, ANYBUT or CLASS), which Repeat handles in a loop.

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <algorithm>
#include <new>
#include <vector>

namespace RegExEngine {

namespace {

// Compiles a pattern into a flat array of units and runs that program over text by backtracking.
// Compile drives the Compiler twice, once to check and measure and once to emit, then derives
// hints that let Execute give up early or skip start positions. Execute builds one Matcher per
// search and moves the start from the left until a match or an error, all tries drawing on one
// step budget. Errors travel as negative codes, with the message kept per thread. RegEx owns the
// compiled Program and the results of its last Match, while Split compiles a temporary program of
// its own.
constexpr char16_t Magic = 156;
constexpr int MaxUnits = 32766;
constexpr int MaxGroups = 32767;

// Groups 1 to 9 carry their number in the operation itself, so group 3 opens with 23 and closes
// with 33. From group 10 on, OPENN and CLOSEN hold it in an operand unit, which keeps the two
// ranges from running into each other.
enum Op : char16_t {
  END = 0, BOL, EOL, ANY, ANYOF, ANYBUT, BRANCH, BACK, EXACTLY, NOTHING, STAR, PLUS,
  CLASS, WORDA, WORDZ, OPENN, CLOSEN,
  OPEN = 20,    // OPEN + 1 .. OPEN + 9: groups 1..9
  CLOSE = 30,   // CLOSE + 1 .. CLOSE + 9
};

thread_local const char* t_lastMessage = "";

// Only the pointer is stored, so the message must outlive the call, as string literals do. Handing
// the code back lets callers report and return in one statement.
int Fail(int code, const char* message) {
  t_lastMessage = message;
  std::fprintf(stderr, "REGEXP ERROR: %s\n", message);
  return code;
}

// Wide-character classification follows the C library in a UTF-8 locale, so
// that letters beyond ASCII classify as the user expects.
locale_t ClassLocale() {
  // Built once on first use and kept from then on. Plain C classification takes over when the
  // system has no C.UTF-8 locale.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    if (!l)
      l = newlocale(LC_CTYPE_MASK, "C", (locale_t)0);
    return l;
  }();
  return loc;
}

bool IsWordChar(char16_t c) {
  return c == u'_' || iswalnum_l((wint_t)c, ClassLocale());
}

// Letters that a backslash turns into a class, in either case; ClassMatches must know each of
// them. Note that \b is a blank, not a word boundary, and \n is punctuation, not a line feed. A
// letter missing here, such as t, stands for itself after a backslash.
constexpr const char16_t ClassLetters[] = u"mabcdglpnsuxw";

bool IsClassLetter(char16_t c) {
  for (const char16_t* p = ClassLetters; *p; ++p)
    if (*p == c || (char16_t)(*p - u'a' + u'A') == c)
      return true;
  return false;
}

bool IsMeta(char16_t c) {
  switch (c) {
  case u'^': case u'$': case u'.': case u'[': case u'(': case u')': case u'|':
  case u'?': case u'*': case u'+': case u'\\':
    return true;
  default:
    return false;
  }
}

bool IsMult(char16_t c) { return c == u'*' || c == u'+' || c == u'?'; }

}  // namespace

// An upper-case letter is the complement of its lower-case class: D at '7' finds d true and
// answers false. The test sees one UTF-16 unit at a time, so the halves of a surrogate pair are
// classified separately.
bool ClassMatches(char16_t letter, char16_t c) {
  locale_t l = ClassLocale();
  wint_t w = (wint_t)c;
  bool negate = letter >= u'A' && letter <= u'Z';
  if (negate)
    letter = (char16_t)(letter - u'A' + u'a');
  bool r = false;
  switch (letter) {
  case u'm': r = iswalnum_l(w, l); break;
  case u'a': r = iswalpha_l(w, l); break;
  case u'b': r = c == u'\t' || c == u' '; break;
  case u'c': r = iswcntrl_l(w, l); break;
  case u'd': r = c >= u'0' && c <= u'9'; break;
  case u'g': r = iswgraph_l(w, l); break;
  case u'l': r = iswlower_l(w, l); break;
  case u'p': r = iswprint_l(w, l); break;
  case u'n': r = iswpunct_l(w, l); break;
  case u's': r = iswspace_l(w, l); break;
  case u'u': r = iswupper_l(w, l); break;
  case u'x': r = iswxdigit_l(w, l); break;
  case u'w': r = IsWordChar(c); break;
  default: r = false; break;
  }
  return negate ? !r : r;
}

const char* LastMessage() { return t_lastMessage; }

// Filled by Compile and only read by Execute. A start of 0 means no hint, which is unambiguous
// because a literal from a zero-terminated pattern cannot begin with 0.
struct Program {
  std::vector<char16_t> units;
  int groups = 0;          // groups + 1
  char16_t start = 0;      // first character when the match must start with a literal
  bool anchored = false;   // starts with ^
  int mustOffset = -1;     // offset of the longest required literal in units, -1 when none
  int mustLength = 0;
};

namespace {

// Flags the parser passes up.
enum : int { WORST = 0, HASWIDTH = 1, SIMPLE = 2, SPSTART = 4 };

// Recursive descent: Reg reads alternatives, Branch a sequence, Piece an atom with its operator,
// and Atom one element. Each returns the offset of its first node, or -1 on error. With a null
// m_out the same calls only count units, so both passes must emit the same nodes, and code that
// reads the program back has to be skipped while sizing.
class Compiler {
public:
  Compiler(const char16_t* pattern, std::vector<char16_t>* out) : m_parse(pattern), m_out(out) {}

  int Run(int* flags) {
    // Numbering starts at 1 because group 0 is the whole match. Magic fills unit 0, which puts the
    // first node at offset 1, where Matcher::Try begins.
    m_npar = 1;
    Emit(Magic);
    if (Reg(false, flags) < 0)
      return m_error;
    return 0;
  }
  int Groups() const { return m_npar; }
  int Size() const { return m_size; }

private:
  const char16_t* m_parse;
  std::vector<char16_t>* m_out;  // null in the sizing pass
  int m_npar = 0;
  int m_size = 0;
  int m_error = 0;

  int Error(int code, const char* message) {
    // The code waits in m_error for Run; the -1 passed up cannot be mistaken for a node, since
    // offsets are not negative.
    m_error = Fail(code, message);
    return -1;
  }

  void Emit(char16_t u) {
    if (m_out)
      m_out->push_back(u);
    m_size++;
  }

  int Node(char16_t op) {
    int at = m_size;
    Emit(op);
    Emit(0);
    Emit(0);
    return at;
  }

  // Inserts a node before the operand at 'at' (the operand moves up three units).
  void Insert(char16_t op, int at) {
    // Links are relative distances, so those inside the moved operand stay right. This relies on
    // no earlier node being linked past the operand yet, which holds because callers link a piece
    // only after Piece has returned.
    m_size += 3;
    if (!m_out)
      return;
    char16_t node[3] = {op, 0, 0};
    m_out->insert(m_out->begin() + at, node, node + 3);
  }

  int Next(int p) const {
    const auto& u = *m_out;
    // The distance is split into 7 high and 8 low bits: 300 is stored as 1 and 44. Zero means not
    // linked yet. The stored value is positive in both directions, and the BACK operation alone
    // says to subtract it.
    int off = ((u[p + 1] & 0x7F) << 8) | (u[p + 2] & 0xFF);
    if (off == 0)
      return -1;
    return u[p] == BACK ? p - off : p + off;
  }

  // Sets the next pointer of the last node of the chain starting at p.
  void Tail(int p, int val) {
    if (!m_out)
      return;
    int scan = p;
    for (;;) {
      int n = Next(scan);
      if (n < 0)
        break;
      scan = n;
    }
    int off = (*m_out)[scan] == BACK ? scan - val : val - scan;
    (*m_out)[scan + 1] = (char16_t)((off >> 8) & 0x7F);
    (*m_out)[scan + 2] = (char16_t)(off & 0xFF);
  }

  // Tail on the operand of a BRANCH; nothing for other nodes.
  void OpTail(int p, int val) {
    if (!m_out || p < 0 || (*m_out)[p] != BRANCH)
      return;
    Tail(p + 3, val);
  }

  int Reg(bool paren, int* flagp) {
    *flagp = HASWIDTH;
    int ret = -1;
    int parno = 0;
    if (paren) {
      if (m_npar >= MaxGroups)
        return Error(ErrInternal, "Too many ()");
      parno = m_npar++;
      if (parno < 10) {
        ret = Node((char16_t)(OPEN + parno));
      } else {
        ret = Node(OPENN);
        Emit((char16_t)parno);
      }
    }
    int flags;
    int br = Branch(&flags);
    if (br < 0)
      return -1;
    // A group's chain starts at its opening node, which leads to the first alternative. Without
    // parentheses there is no such node and the first BRANCH heads the chain.
    if (ret >= 0)
      Tail(ret, br);
    else
      ret = br;
    // A choice has width only when all its alternatives do, so (a|) loses HASWIDTH and a following
    // * is refused.
    if (!(flags & HASWIDTH))
      *flagp &= ~HASWIDTH;
    *flagp |= flags & SPSTART;
    while (*m_parse == u'|') {
      m_parse++;
      br = Branch(&flags);
      if (br < 0)
        return -1;
      Tail(ret, br);
      if (!(flags & HASWIDTH))
        *flagp &= ~HASWIDTH;
      *flagp |= flags & SPSTART;
    }
    int ender;
    if (paren) {
      if (parno < 10) {
        ender = Node((char16_t)(CLOSE + parno));
      } else {
        ender = Node(CLOSEN);
        Emit((char16_t)parno);
      }
    } else {
      ender = Node(END);
    }
    Tail(ret, ender);
    if (m_out) {
      // The last node inside each alternative must also lead to the closing node, so that a
      // finished alternative goes on with what follows the choice. OpTail passes over the opening
      // and closing nodes met on the way.
      for (br = ret; br >= 0; br = Next(br))
        OpTail(br, ender);
    }
    if (paren) {
      if (*m_parse++ != u')')
        return Error(ErrParen, "unterminated ()");
    } else if (*m_parse != 0) {
      // An inner Reg consumes its own closing parenthesis, so one still standing here, in the
      // outermost call, was never opened.
      if (*m_parse == u')')
        return Error(ErrParen, "unmatched ()");
      return Error(ErrInternal, "internal error: junk on end");
    }
    return ret;
  }

  int Branch(int* flagp) {
    *flagp = WORST;
    int ret = Node(BRANCH);
    int chain = -1;
    while (*m_parse != 0 && *m_parse != u'|' && *m_parse != u')') {
      int flags;
      int latest = Piece(&flags);
      if (latest < 0)
        return -1;
      *flagp |= flags & HASWIDTH;
      if (chain < 0)
        *flagp |= flags & SPSTART;
      else
        Tail(chain, latest);
      chain = latest;
    }
    // An empty alternative still needs a node to hold the link onwards, which is what makes
    // patterns such as "a|" and "()" work.
    if (chain < 0)
      Node(NOTHING);
    return ret;
  }

  int Piece(int* flagp) {
    int flags;
    int ret = Atom(&flags);
    if (ret < 0)
      return -1;
    char16_t op = *m_parse;
    if (!IsMult(op)) {
      *flagp = flags;
      return ret;
    }
    // Repeating something that can match nothing would loop without moving through the text. The ?
    // operator tries its operand at most once, so it may take an empty one.
    if (!(flags & HASWIDTH) && op != u'?')
      return Error(ErrRepeat, "*+ operand could be empty");
    *flagp = op != u'+' ? (WORST | SPSTART) : (WORST | HASWIDTH);

    if (op == u'*' && (flags & SIMPLE)) {
      Insert(STAR, ret);
    } else if (op == u'*') {
      // x* becomes (x&|), where & is the loop back.
      Insert(BRANCH, ret);
      // The operand's end leads to BACK, and BACK to the inserted BRANCH, so after each round the
      // choice is made again: another x, or out through the empty second BRANCH. The order makes
      // the loop greedy, since the matcher tries alternatives in chain order.
      OpTail(ret, Node(BACK));
      OpTail(ret, ret);
      Tail(ret, Node(BRANCH));
      Tail(ret, Node(NOTHING));
    } else if (op == u'+' && (flags & SIMPLE)) {
      Insert(PLUS, ret);
    } else if (op == u'+') {
      // x+ becomes x(&|).
      int next = Node(BRANCH);
      Tail(ret, next);
      Tail(Node(BACK), ret);
      Tail(next, Node(BRANCH));
      Tail(ret, Node(NOTHING));
    } else {
      // x? becomes (x|).
      Insert(BRANCH, ret);
      Tail(ret, Node(BRANCH));
      int next = Node(NOTHING);
      Tail(ret, next);
      OpTail(ret, next);
    }
    m_parse++;
    // Operators do not stack: "a**" is refused, and so is "a+?", as there is no lazy form.
    if (IsMult(*m_parse))
      return Error(ErrRepeat, "nested *?+");
    return ret;
  }

  int Atom(int* flagp) {
    *flagp = WORST;
    int ret;
    char16_t c = *m_parse++;
    switch (c) {
    case u'^':
      return Node(BOL);
    case u'$':
      return Node(EOL);
    case u'.':
      *flagp |= HASWIDTH | SIMPLE;
      return Node(ANY);
    case u'[': {
      if (*m_parse == u'^') {
        ret = Node(ANYBUT);
        m_parse++;
      } else {
        ret = Node(ANYOF);
      }
      // A ] or - in first place is an ordinary member, so "[]a]" is the set of ] and a.
      if (*m_parse == u']' || *m_parse == u'-')
        Emit(*m_parse++);
      // Nothing is escaped inside brackets: [\d] holds a backslash and a d, not the digits.
      while (*m_parse != 0 && *m_parse != u']') {
        if (*m_parse == u'-') {
          m_parse++;
          if (*m_parse == u']' || *m_parse == 0) {
            Emit(u'-');
          } else {
            // The lower end was already emitted as a plain member, so the range starts one above
            // it: for [a-d], from runs over b, c and d. [a-a] adds nothing, while [c-a] compares
            // 100 with 97 + 1 and is refused. An int counter lets the loop end even at an upper
            // end of 0xFFFF.
            int from = (int)m_parse[-2] + 1;
            int to = (int)*m_parse;
            if (from > to + 1)
              return Error(ErrRange, "invalid [] range");
            for (; from <= to; from++) {
              Emit((char16_t)from);
              // Checked while expanding, so a wide range stops soon after the limit instead of
              // emitting up to 65535 units first.
              if (m_size > MaxUnits + 1)
                return Error(ErrTooBig, "regexp too big");
            }
            m_parse++;
          }
        } else {
          Emit(*m_parse++);
        }
      }
      Emit(0);
      if (*m_parse != u']')
        return Error(ErrBracket, "unmatched []");
      m_parse++;
      *flagp |= HASWIDTH | SIMPLE;
      return ret;
    }
    case u'(': {
      int flags;
      // SIMPLE is not passed on from the group, so "(a)*" is built as the general loop, whose
      // rounds go through the group nodes and record the capture.
      ret = Reg(true, &flags);
      if (ret < 0)
        return -1;
      *flagp |= flags & (HASWIDTH | SPSTART);
      return ret;
    }
    // Branch stops at these characters before it calls Piece, so they are not expected here.
    case 0:
    case u'|':
    case u')':
      return Error(ErrInternal, "internal error: \\0|) unexpected");
    case u'?':
    case u'+':
    case u'*':
      return Error(ErrRepeat, "?+* follows nothing");
    case u'\\': {
      char16_t e = *m_parse;
      if (e == 0)
        return Error(ErrTrailingSlash, "trailing \\");
      m_parse++;
      if (e == u'<')
        return Node(WORDA);
      if (e == u'>')
        return Node(WORDZ);
      *flagp |= HASWIDTH | SIMPLE;
      if (IsClassLetter(e)) {
        ret = Node(CLASS);
        Emit(e);
        return ret;
      }
      ret = Node(EXACTLY);
      Emit(e);
      Emit(0);
      return ret;
    }
    default: {
      // A run of ordinary characters; when an operator follows, it takes the
      // run's last character only.
      m_parse--;
      // For "abc*" the run is 3 long and drops to 2: this node takes "ab", and the next call
      // returns "c" as a SIMPLE node for the star.
      int len = 0;
      while (m_parse[len] != 0 && !IsMeta(m_parse[len]))
        len++;
      if (len <= 0)
        return Error(ErrInternal, "internal error: strcspn 0");
      char16_t ender = m_parse[len];
      if (len > 1 && IsMult(ender))
        len--;
      *flagp |= HASWIDTH;
      if (len == 1)
        *flagp |= SIMPLE;
      ret = Node(EXACTLY);
      for (int i = 0; i < len; i++)
        Emit(*m_parse++);
      Emit(0);
      return ret;
    }
    }
  }
};

// --- Matcher ---------------------------------------------------------------------

inline int NextOf(const char16_t* prog, int p) {
  int off = ((prog[p + 1] & 0x7F) << 8) | (prog[p + 2] & 0xFF);
  if (off == 0)
    return -1;
  return prog[p] == BACK ? p - off : p + off;
}

inline int OperandOf(int p) { return p + 3; }

bool InSet(const char16_t* set, char16_t c) {
  for (; *set; ++set)
    if (*set == c)
      return true;
  return false;
}

// One search over one text. m_input is the cursor shared by all levels: Match and Repeat move it,
// and whoever tries another way must put it back first. Match returns 0 for a mismatch and for an
// error alike, so callers look at m_error before trying again; once set, it stays set.
class Matcher {
public:
  Matcher(const Program& prog, const char16_t* text, int length)
      : m_prog(prog.units.data()), m_size((int)prog.units.size()), m_text(text), m_end(text + length),
        m_groups(prog.groups), m_starts(prog.groups, -1), m_ends(prog.groups, -1),
        m_budget(StepBase + StepPerChar * (int64_t)length) {}

  // 1 when the program matches at s, 0 when not, a negative code on error.
  int Try(const char16_t* s) {
    // The slots must be empty before each try, because the group nodes write only into slots that
    // are still negative.
    std::fill(m_starts.begin(), m_starts.end(), -1);
    std::fill(m_ends.begin(), m_ends.end(), -1);
    m_input = s;
    int r = Match(1, 0);
    if (m_error)
      return m_error;
    if (r) {
      m_starts[0] = (int)(s - m_text);
      m_ends[0] = (int)(m_input - m_text);
      return 1;
    }
    return 0;
  }

  int Error() const { return m_error; }
  const std::vector<int>& Starts() const { return m_starts; }
  const std::vector<int>& Ends() const { return m_ends; }

private:
  const char16_t* m_prog;
  int m_size;
  const char16_t* m_text;
  const char16_t* m_end;
  int m_groups;
  std::vector<int> m_starts, m_ends;
  const char16_t* m_input = nullptr;
  int64_t m_budget;
  int m_error = 0;

  bool Spend() {
    // Try does not refill the budget, so it bounds the whole search over all start positions, not
    // a single one.
    if (--m_budget >= 0)
      return true;
    if (!m_error)
      m_error = Fail(ErrTooComplex, "match too complex");
    return false;
  }

  bool Bad(int p) const { return p < 1 || p + 3 > m_size; }

  int Corrupt(const char* message) {
    if (!m_error)
      m_error = Fail(ErrInternal, message);
    return 0;
  }

  // Matches the chain from node 'scan' at m_input; on success m_input is the end.
  int Match(int scan, int depth) {
    // Plain nodes advance in the loop below; choices, groups and single-character repetitions
    // recurse. A repeated group therefore nests deeper with each round, and the limit bounds the
    // stack this can take.
    if (depth > MaxDepth) {
      if (!m_error)
        m_error = Fail(ErrTooComplex, "match too complex");
      return 0;
    }
    while (scan >= 0) {
      if (Bad(scan))
        return Corrupt("corrupted pointers");
      if (!Spend())
        return 0;
      int next = NextOf(m_prog, scan);
      char16_t op = m_prog[scan];
      switch (op) {
      case BOL:
        // The anchors know only the two ends of the text; line breaks inside it do not count.
        if (m_input != m_text)
          return 0;
        break;
      case EOL:
        if (m_input != m_end)
          return 0;
        break;
      case WORDA:
        // A word starts where a word character has none before it; the start of the text counts as
        // no word character.
        if (m_input == m_end || !IsWordChar(*m_input))
          return 0;
        if (m_input > m_text && IsWordChar(m_input[-1]))
          return 0;
        break;
      case WORDZ:
        if (m_input < m_end && IsWordChar(*m_input))
          return 0;
        break;
      case ANY:
        if (m_input == m_end)
          return 0;
        m_input++;
        break;
      case CLASS:
        if (m_input == m_end || !ClassMatches(m_prog[OperandOf(scan)], *m_input))
          return 0;
        m_input++;
        break;
      case EXACTLY: {
        const char16_t* lit = m_prog + OperandOf(scan);
        const char16_t* in = m_input;
        for (; *lit; ++lit, ++in)
          if (in == m_end || *in != *lit)
            return 0;
        m_input = in;
        break;
      }
      case ANYOF:
        if (m_input == m_end || !InSet(m_prog + OperandOf(scan), *m_input))
          return 0;
        m_input++;
        break;
      case ANYBUT:
        if (m_input == m_end || InSet(m_prog + OperandOf(scan), *m_input))
          return 0;
        m_input++;
        break;
      case NOTHING:
      case BACK:
        break;
      case BRANCH: {
        if (next < 0 || m_prog[next] != BRANCH) {
          next = OperandOf(scan);  // one alternative: no choice to make
          break;
        }
        do {
          // The chain of an alternative runs on past the choice to END, so success here means the
          // rest of the pattern matched too and is final. After a mismatch the cursor goes back
          // for the next alternative.
          const char16_t* save = m_input;
          if (Match(OperandOf(scan), depth + 1))
            return 1;
          if (m_error)
            return 0;
          m_input = save;
          scan = NextOf(m_prog, scan);
        } while (scan >= 0 && !Bad(scan) && m_prog[scan] == BRANCH);
        return 0;
      }
      case STAR:
      case PLUS: {
        // Repeat the single-character operand as far as it goes, then give
        // back one at a time. When a literal follows, only try lengths after
        // which that literal stands.
        bool haveNext = next >= 0 && !Bad(next) && m_prog[next] == EXACTLY;
        char16_t nextch = haveNext ? m_prog[OperandOf(next)] : 0;
        int min = op == STAR ? 0 : 1;
        const char16_t* save = m_input;
        int no = Repeat(OperandOf(scan));
        if (m_error)
          return 0;
        // For "a*ab" on "aaab", Repeat takes 3. The character there is b, not the a that must
        // follow, so the loop gives one back; at length 2 "ab" stands and the match ends at 4.
        while (no >= min) {
          if (!haveNext || (m_input < m_end && *m_input == nextch)) {
            if (Match(next, depth + 1))
              return 1;
            if (m_error)
              return 0;
          }
          // A length skipped by the literal check costs a step as well.
          if (!Spend())
            return 0;
          no--;
          m_input = save + no;
        }
        return 0;
      }
      case END:
        return 1;
      default:
        if (op > OPEN && op <= OPEN + 9) {
          int no = op - OPEN;
          const char16_t* save = m_input;
          // The rest of the pattern is matched first and the position stored on the way back, so
          // nothing has to be undone after a failure. In a repeated group the last round returns
          // first and fills the slot: "(a|b)+" on "ab" captures "b".
          if (!Match(next, depth + 1))
            return 0;
          if (no < m_groups && m_starts[no] < 0)
            m_starts[no] = (int)(save - m_text);
          return 1;
        }
        if (op > CLOSE && op <= CLOSE + 9) {
          int no = op - CLOSE;
          const char16_t* save = m_input;
          if (!Match(next, depth + 1))
            return 0;
          if (no < m_groups && m_ends[no] < 0)
            m_ends[no] = (int)(save - m_text);
          return 1;
        }
        // Groups from 10 on follow the same rule, with the number read from the operand.
        if (op == OPENN || op == CLOSEN) {
          int no = m_prog[OperandOf(scan)];
          const char16_t* save = m_input;
          if (!Match(next, depth + 1))
            return 0;
          std::vector<int>& slot = op == OPENN ? m_starts : m_ends;
          if (no < m_groups && slot[no] < 0)
            slot[no] = (int)(save - m_text);
          return 1;
        }
        return Corrupt("regexp corruption");
      }
      scan = next;
    }
    // Ran off the end of the chain without reaching END.
    return Corrupt("corrupted pointers");
  }

  // Number of characters at m_input that the single-character node matches;
  // m_input moves past them.
  int Repeat(int p) {
    const char16_t* scan = m_input;
    const char16_t* opnd = m_prog + OperandOf(p);
    switch (m_prog[p]) {
    // ANY matches line breaks too, so it takes all the remaining text at once.
    case ANY:
      scan = m_end;
      break;
    case EXACTLY:
      // Comparing one unit is enough, because Piece wraps a literal only when it is a single
      // character.
      while (scan < m_end && *scan == *opnd)
        scan++;
      break;
    case ANYOF:
      while (scan < m_end && InSet(opnd, *scan))
        scan++;
      break;
    case ANYBUT:
      while (scan < m_end && !InSet(opnd, *scan))
        scan++;
      break;
    case CLASS:
      while (scan < m_end && ClassMatches(*opnd, *scan))
        scan++;
      break;
    default:
      Corrupt("internal error: bad call of regrepeat");
      return 0;
    }
    // Each repeated character counts against the budget.
    m_budget -= scan - m_input;
    int count = (int)(scan - m_input);
    m_input = scan;
    return count;
  }
};

const char16_t* FindUnits(const char16_t* hay, const char16_t* end, const char16_t* needle, int n) {
  if (n == 0)
    return hay;
  // Stopping when fewer than n units remain keeps the comparison below inside the text.
  for (const char16_t* p = hay; end - p >= n; ++p) {
    if (*p != needle[0])
      continue;
    int i = 1;
    while (i < n && p[i] == needle[i])
      i++;
    if (i == n)
      return p;
  }
  return nullptr;
}

}  // namespace

int Compile(Program** result, const char16_t* pattern) {
  if (!result)
    return Fail(ErrArgument, "Invalid out regexp pointer");
  *result = nullptr;
  if (!pattern)
    return Fail(ErrArgument, "Invalid expression");

  // First pass: syntax and size only.
  int flags;
  Compiler sizing(pattern, nullptr);
  int rc = sizing.Run(&flags);
  if (rc < 0)
    return rc;
  // The size has to be checked before emitting, since a longer program could need distances that
  // do not fit a link's 15 bits. It also lets the units be reserved in one piece.
  if (sizing.Size() > MaxUnits)
    return Fail(ErrTooBig, "regexp too big");

  Program* prog = new (std::nothrow) Program;
  if (!prog)
    return Fail(ErrNoSpace, "out of space");
  prog->units.reserve(sizing.Size());
  Compiler emit(pattern, &prog->units);
  rc = emit.Run(&flags);
  if (rc < 0) {
    delete prog;
    return rc;
  }
  prog->groups = emit.Groups();

  // Hints. They apply when the pattern is one top-level alternative.
  const char16_t* u = prog->units.data();
  int scan = 1;
  int after = NextOf(u, scan);
  // When the first BRANCH leads straight to END there is only one alternative, so what it starts
  // with holds for each match. With several, no single literal or anchor could be relied on.
  if (after >= 0 && u[after] == END) {
    scan = OperandOf(scan);
    if (u[scan] == EXACTLY)
      prog->start = u[OperandOf(scan)];
    else if (u[scan] == BOL)
      prog->anchored = true;
    int longest = 0;
    // The walk follows only the top-level chain, so literals inside groups, choices and
    // repetitions, which might be skipped, are not seen. "ab(cd)?efg" gives start a and the
    // required literal "efg".
    for (int p = scan; p >= 0; p = NextOf(u, p)) {
      if (u[p] != EXACTLY)
        continue;
      int len = 0;
      while (u[OperandOf(p) + len])
        len++;
      if (len > longest) {
        longest = len;
        prog->mustOffset = OperandOf(p);
        prog->mustLength = len;
      }
    }
  }
  *result = prog;
  return Ok;
}

int Execute(const Program* prog, const char16_t* text, int length, int pairs, int* offsets) {
  if (!prog || !text || length < 0 || (pairs > 0 && !offsets))
    return Fail(ErrArgument, "NULL argument to regexec");
  if (prog->units.empty() || prog->units[0] != Magic || prog->groups < 1)
    return Fail(ErrArgument, "corrupted regexp");

  const char16_t* end = text + length;
  // A text without the required literal cannot match, so a plain search spares the matcher and its
  // budget. Offset 0 holds Magic, hence a real literal lies above it.
  if (prog->mustOffset > 0 &&
      !FindUnits(text, end, prog->units.data() + prog->mustOffset, prog->mustLength))
    return 0;

  Matcher m(*prog, text, length);
  int rc = 0;
  if (prog->anchored) {
    rc = m.Try(text);
  } else {
    // The position at the very end is tried too, because "x*" or "$" can match nothing there. With
    // a start hint that position is ruled out before it is read.
    for (const char16_t* s = text; s <= end; ++s) {
      if (prog->start && (s == end || *s != prog->start))
        continue;
      rc = m.Try(s);
      if (rc != 0)
        break;
    }
  }
  if (rc < 0)
    return rc;
  if (rc == 0)
    return 0;
  for (int i = 0; i < pairs; i++) {
    // Pairs beyond the program's groups, and groups that took no part in the match, get -1 for
    // both offsets.
    bool have = i < prog->groups && m.Starts()[i] >= 0 && m.Ends()[i] >= 0;
    offsets[2 * i] = have ? m.Starts()[i] : -1;
    offsets[2 * i + 1] = have ? m.Ends()[i] : -1;
  }
  return 1;
}

int GroupCount(const Program* prog) {
  if (!prog)
    return Fail(ErrArgument, "NULL argument to re_nsubexp");
  // Group 0 is counted, so a pattern without parentheses gives 1.
  return prog->groups;
}

void Free(Program* prog) { delete prog; }

}  // namespace RegExEngine

// --- The RegEx object ----------------------------------------------------------------

#include "core/DT_Status.h"

RegEx::RegEx() = default;

RegEx::~RegEx() { Reset(); }

void RegEx::Reset() {
  // The object owns its program, so this runs from the destructor and before each new Compile.
  RegExEngine::Free(m_program);
  m_program = nullptr;
  m_offsets.clear();
  m_captures.clear();
  m_capturesFromMatch = false;
}

void RegEx::ReportError(int result) {
  // 0 and 1 are the ordinary answers "no match" and "match" of Execute; other values set the error
  // status.
  if (result == 0 || result == 1)
    return;
  String err;
  err.Format(u"regex err #%d", result);
  Status::SetError(u"DT_ERR_STRING_REGEX", FormatErrorMessage(u"DT_ERR_STRING_REGEX", {{u"err", err}}), 1);
}

bool RegEx::Compile(const String& pattern) {
  // The previous program and captures go before the new pattern is compiled, so after a failure
  // Match finds no program and answers 0.
  Reset();
  RegExEngine::Program* prog = nullptr;
  int rc = RegExEngine::Compile(&prog, pattern.GetWChars());
  if (rc != 0) {
    ReportError(rc);
    return false;
  }
  m_program = prog;
  m_offsets.assign(2 * RegExEngine::GroupCount(prog), 0);
  m_pattern = pattern;
  return true;
}

int RegEx::Match(const String& text) {
  m_captures.clear();
  m_capturesFromMatch = false;
  if (!m_program)
    return 0;
  int pairs = RegExEngine::GroupCount(m_program);
  m_offsets.assign(2 * pairs, -1);
  int rc = RegExEngine::Execute(m_program, text.GetWChars(), text.Length(), pairs, m_offsets.data());
  if (rc != 1) {
    ReportError(rc);
    return 0;
  }
  // For "(a)(b)?" on "xa" the offsets are 1,2, 1,2 and -1,-1. The captures become "a", "a" and an
  // empty string, and the answer is 3, counting the whole match.
  for (int i = 0; i < pairs; i++) {
    int s = m_offsets[2 * i], e = m_offsets[2 * i + 1];
    m_captures.push_back(s < 0 ? String() : text.Mid(s, e - s));
  }
  m_capturesFromMatch = true;
  return pairs;
}

int RegEx::Split(const String& text) {
  m_captures.clear();
  m_capturesFromMatch = false;
  if (m_pattern.IsEmpty())
    return 0;
  String aux;
  // The pattern serves both as a set of characters to stop at and as the separator: "," builds
  // "([^,]*)(,)?". Group 1 is then the piece and group 2 the separator, if one follows.
  aux.Format(u"([^%s]*)(%s)?", m_pattern.GetWChars(), m_pattern.GetWChars());
  RegExEngine::Program* prog = nullptr;
  int rc = RegExEngine::Compile(&prog, aux.GetWChars());
  if (rc != 0) {
    ReportError(rc);
    return 0;
  }
  int pairs = RegExEngine::GroupCount(prog);
  std::vector<int> off(2 * pairs);
  const char16_t* units = text.GetWChars();
  int length = text.Length();
  int pos = 0;
  // Each search starts on the remaining text, so its offsets count from pos. "a, b" gives "a" with
  // the separator at 1, then goes on at 2 with " b". "a," ends with pos equal to the length, so no
  // empty last piece is added.
  while (pos < length) {
    rc = RegExEngine::Execute(prog, units + pos, length - pos, pairs, off.data());
    if (rc != 1) {
      ReportError(rc);
      break;
    }
    String token = text.Mid(pos + off[2], off[3] - off[2]);
    token.Trim();
    m_captures.push_back(token);
    // No separator after the piece means it was the last one.
    if (off[4] < 0)
      break;
    // At least one unit is passed each time, even after an empty piece, so the loop comes to an
    // end.
    pos += off[4] + 1;
  }
  RegExEngine::Free(prog);
  return (int)m_captures.size();
}

String RegEx::GetCapture(int index, const String& defaultText) const {
  // The default is for an index outside the list only; a group that took no part in the match
  // answers its empty string.
  if (index < 0 || index >= (int)m_captures.size())
    return defaultText;
  return m_captures[index];
}

int RegEx::GetCaptureStart(int index) const {
  // Pieces from Split have no offsets kept for them, so after a Split the answer is -1 for any
  // index.
  if (!m_capturesFromMatch || index < 0 || index >= (int)m_captures.size())
    return -1;
  return m_offsets[2 * index];
}

int RegEx::GetCaptureLength(int index) const {
  if (!m_capturesFromMatch || index < 0 || index >= (int)m_captures.size())
    return -1;
  int s = m_offsets[2 * index], e = m_offsets[2 * index + 1];
  // A group that took no part has length 0 here, although GetCaptureStart gives -1 for it.
  return s < 0 ? 0 : e - s;
}

bool RegEx::Contains(const String& text) const {
  // After a Match the first entry is the whole match, so text equal to that counts as contained
  // too.
  for (const String& c : m_captures)
    if (c.EqualsNoCase(text))
      return true;
  return false;
}
