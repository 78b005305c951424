// Small text and number utilities, and the runtime's own memory and wide-text
// routines. Wide text is UTF-16 (char16_t). Null pointers are accepted where
// each routine says so.
#pragma once

#include <cstddef>
#include <cstdint>

// --- Memory ----------------------------------------------------------------

// Copies count bytes forwards; the ranges must not overlap.
void MemCopy(void* target, const void* source, size_t count);
// Fills count bytes with the byte.
void MemFill(void* target, uint8_t byte, size_t count);
// Compares up to count bytes as unsigned values: -1, 0 or 1. A null block
// orders after a non-null one; two null blocks are equal.
int MemCompare(const void* a, const void* b, size_t count);

// --- Wide text -------------------------------------------------------------

// Units before the terminator; 0 for null.
size_t WStrLen(const char16_t* text);
// First position of the unit (the terminator is never found); null when
// absent or the text is null.
const char16_t* WStrChr(const char16_t* text, char16_t unit);
// Copies the source with its terminator.
void WStrCopy(char16_t* target, const char16_t* source);
// Copies at most n units, stopping after a copied terminator; no terminator is
// added when n units were copied.
void WStrNCopy(char16_t* target, const char16_t* source, size_t n);
// The same for 8-bit text.
void StrNCopy(char* target, const char* source, size_t n);
// Compares at most n units as unsigned values, stopping after a terminator:
// -1, 0 or 1; nulls as in MemCompare.
int WStrNCompare(const char16_t* a, const char16_t* b, size_t n);
// Compares without regard to case, unit by unit folded as CompareNoCase
// folds them (CharFold in core/DT_String.h): -1, 0 or 1; nulls as in MemCompare.
int WStrICompare(const char16_t* a, const char16_t* b);
// The same for at most n units.
int WStrNICompare(const char16_t* a, const char16_t* b, size_t n);
// Appends the source with its terminator; nothing when either pointer is null.
void WStrCat(char16_t* target, const char16_t* source);
// Appends at most n units, stopping after a copied terminator; nothing when
// either pointer is null.
void WStrNCat(char16_t* target, const char16_t* source, size_t n);
// Copies into a buffer of size units and always terminates it; a null source
// gives an empty text; nothing when the buffer is null or size is 0.
void WStrCopyBounded(char16_t* buffer, const char16_t* source, size_t size);
// Appends at most n units to the text in a buffer of size units, never beyond
// its last unit, and terminates it; nothing when the buffer is already full.
void WStrCatBounded(char16_t* buffer, const char16_t* source, size_t size, size_t n);
// The decimal value of the units taken as digits (no sign, no check).
uint32_t WStrToUInt(const char16_t* text);
// Copies at most count units into an 8-bit buffer, keeping the low byte of
// each and stopping before a zero unit, then terminates it (the buffer holds
// count + 1 bytes). Returns the number copied.
size_t WideToNarrowCopy(char* buffer, const char16_t* text, size_t count);

// --- Flags -------------------------------------------------------------------

// True when the first character is 1, T, Y, t or y.
bool ParseBool(const char16_t* text);
bool ParseBoolA(const char* text);


// --- Texts and numbers -------------------------------------------------------

#include "core/DT_String.h"

// The text with a double quote added in front and at the end where missing
// (an empty text becomes a single double quote).
String EnsureQuoted(const String& text);
String IntToString(int32_t value);
String UIntToString(uint32_t value);
// Leading white space, an optional sign, decimal digits (of the first 20
// characters); saturates at the 32-bit limits; 0 when there are no digits.
int32_t StringToInt(const String& text);
// The floating-point number the text starts with; 0.0 when there is none.
// Characters outside ASCII never count as part of a number.
double StringToDouble(const String& text);
// printf rules of String::Format; results longer than 2000 characters are cut
// at 2000.
String FormatString(const char16_t* format, ...);
