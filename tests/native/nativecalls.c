/* The native library that the native-call tests declare and call. Every
   function but the counters counts its calls, so a test can tell that a
   failed binding called nothing. It also answers the compiler's sizes and
   offsets of its structures, against which the runtime's layout is checked. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

static int32_t g_calls;

int32_t nc_calls(void) { return g_calls; }
void nc_reset(void) { g_calls = 0; }

int32_t nc_add(int32_t a, int32_t b) { g_calls++; return a + b; }
double nc_mul(double a, double b) { g_calls++; return a * b; }
float nc_halve(float f) { g_calls++; return f / 2.0f; }
int64_t nc_join(int32_t high, uint32_t low) { g_calls++; return ((int64_t)high << 32) | low; }
uint32_t nc_max_u32(void) { g_calls++; return 0xFFFFFFFFu; }
uint32_t nc_pass_u32(uint32_t v) { g_calls++; return v; }
int32_t nc_days(void) { g_calls++; return 2; }
int32_t nc_positive(int32_t v) { g_calls++; return v > 0; }
// Every argument in its own decimal place, so that a value read from the
// wrong register or widened the wrong way shows.
int64_t nc_weigh6(int8_t a, int16_t b, int32_t c, uint8_t d, uint16_t e, int64_t f) {
  g_calls++;
  return a + 10 * b + 100 * (int64_t)c + 1000 * d + 10000 * e + 100000 * f;
}
int64_t nc_weigh7(int8_t a, int16_t b, int32_t c, uint8_t d, uint16_t e, int64_t f, int32_t g) {
  g_calls++;
  return nc_weigh6(a, b, c, d, e, f) - 1 + 1000000 * (int64_t)g;
}

/* Structures of 8, 12 and 24 bytes, by value both ways and by reference. */
typedef struct { char c; int32_t i; } S8;
typedef struct { int32_t a, b, c; } S12;
typedef struct { double x; double y; int32_t n; char tag; } S24;

S8 nc_make_s8(char c, int32_t i) { g_calls++; S8 s = {c, i}; return s; }
int32_t nc_sum_s8(S8 s) { g_calls++; return s.c + s.i; }
S12 nc_make_s12(int32_t a, int32_t b, int32_t c) { g_calls++; S12 s = {a, b, c}; return s; }
int32_t nc_sum_s12(S12 s) { g_calls++; return s.a + s.b + s.c; }
S24 nc_make_s24(double x, double y, int32_t n) { g_calls++; S24 s = {x, y, n, 'T'}; return s; }
double nc_sum_s24(S24 s) { g_calls++; return s.x + s.y + s.n + s.tag; }
void nc_fill_s24(S24* s) { g_calls++; s->x *= 2; s->y = -s->y; s->n += 1; s->tag = 'F'; }

/* By reference. */
void nc_twice_int(int32_t* p) { g_calls++; *p *= 2; }
void nc_twice_double(double* p) { g_calls++; *p *= 2; }

/* Texts. */
int32_t nc_strlen(const char* s) { g_calls++; return (int32_t)strlen(s); }
int32_t nc_char_at(const char* s, int32_t i) { g_calls++; return (unsigned char)s[i]; }
static const char g_hello[] = "hello";
const char* nc_hello(void) { g_calls++; return g_hello; }
static int32_t g_answer = 42;
int32_t* nc_answer_ptr(void) { g_calls++; return &g_answer; }

static const uint16_t g_wide[] = {'G', 'r', 0xFC, 0xDF, 'e', ' ', 0x20AC, 0};
const uint16_t* nc_wide_hello(void) { g_calls++; return g_wide; }
/* The units of a UTF-16 text summed, and the text made upper case in place
   (ASCII and u-umlaut only). */
int32_t nc_wide_sum(const uint16_t* s) {
  g_calls++;
  int32_t sum = 0;
  for (; *s; s++) sum += *s;
  return sum;
}
void nc_wide_upper(uint16_t* s) {
  g_calls++;
  for (; *s; s++) {
    if (*s >= 'a' && *s <= 'z') *s -= 32;
    if (*s == 0xFC) *s = 0xDC;
  }
}

/* Structures whose layout the runtime must reproduce. */
typedef struct { char c; int32_t i; } LCharInt;
typedef struct { int16_t s; char c; } LShortChar;
typedef struct { double d; char c; } LDoubleChar;
typedef struct { char c; LDoubleChar inner; int16_t s; } LNested;
typedef struct { char c; LCharInt items[3]; char tail; } LArrayOfStructs;
typedef struct { char name[5]; int32_t id; double d; } LCharArray;
typedef struct { LShortChar pair[2]; LNested deep; char last; } LMixed;

/* Structures holding arrays, through calls: an array of structures by
   reference, and a small structure with a character array by value. */
int32_t nc_sum_items(LArrayOfStructs* s) {
  g_calls++;
  int32_t sum = s->c + s->tail;
  for (int i = 0; i < 3; i++) {
    sum += s->items[i].c + s->items[i].i;
    s->items[i].i *= 10;
  }
  s->tail = 'Z';
  return sum;
}
typedef struct { char name[5]; int32_t id; } LNamed;
int32_t nc_named(LNamed n) { g_calls++; return n.id * 1000 + (int32_t)strlen(n.name); }

#define LAYOUT(T) if (strcmp(name, #T) == 0) return sizeof(T)
size_t nc_sizeof(const char* name) {
  LAYOUT(LCharInt); LAYOUT(LShortChar); LAYOUT(LDoubleChar); LAYOUT(LNested);
  LAYOUT(LArrayOfStructs); LAYOUT(LCharArray); LAYOUT(LMixed);
  return 0;
}
#define MEMBER(T, m) if (strcmp(name, #T "." #m) == 0) return offsetof(T, m)
size_t nc_offsetof(const char* name) {
  MEMBER(LCharInt, c); MEMBER(LCharInt, i);
  MEMBER(LShortChar, s); MEMBER(LShortChar, c);
  MEMBER(LDoubleChar, d); MEMBER(LDoubleChar, c);
  MEMBER(LNested, c); MEMBER(LNested, inner); MEMBER(LNested, s);
  MEMBER(LArrayOfStructs, c); MEMBER(LArrayOfStructs, items); MEMBER(LArrayOfStructs, tail);
  MEMBER(LCharArray, name); MEMBER(LCharArray, id); MEMBER(LCharArray, d);
  MEMBER(LMixed, pair); MEMBER(LMixed, deep); MEMBER(LMixed, last);
  return (size_t)-1;
}

/* Small integers both ways, and 8-bit texts the library hands back. */
int16_t nc_negate16(int16_t v) { g_calls++; return (int16_t)-v; }
uint16_t nc_max_u16(void) { g_calls++; return 65535; }
uint8_t nc_u8_plus(uint8_t v, uint8_t d) { g_calls++; return (uint8_t)(v + d); }
void nc_twice_u16(uint16_t* p) { g_calls++; *p = (uint16_t)(*p * 2); }
const char* nc_utf8_text(void) { g_calls++; return "\xE2\x82\xAC" "5 \xE5\x9C\xB0\xE5\x9D\x80"; }
const char* nc_latin1_text(void) { g_calls++; return "caf\xE9"; }
