// The studio's state word: one bit per named condition (an application is
// selected, modified, running; something can be undone; a designer shows).
// Menu items name the conditions they need in their "Requirements" text;
// an item is enabled when all of its bits are set, and a disabled item says
// why with the reason of the first missing bit.
//
// Every bit is taken by name through StateFlagByName, which answers 0 while
// the studio is closing, so the word is 0 once the exit has begun.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/DT_String.h"

class NodeId;

// The bit of the named flag (case ignored); 0 for an unknown name and for
// every name while the studio closes.
int32_t StateFlagByName(const String& name);
// The OR of the bits of a "|"-separated list of names.
int32_t ParseRequirements(const String& text);
// The reason of the first flag, in table order, whose bit is in the mask;
// it completes "This option is disabled because ".
String GetDisabledExplanation(int32_t mask);
// Releases the name table (the main window's tear-down).
void ReleaseStateFlagTable();

// What the word is computed from. The project tree, the pages and the
// designers fill their parts as they gather it; what is left default is a
// condition that does not hold.
struct StudioStateContext {
  int32_t selectedCount = 0;
  // The application that owns the whole selection.
  bool appExists = false;
  bool appModified = false;
  bool appHasSession = false;     // being run or debugged
  bool appDebugPaused = false;    // stopped at a break point
  bool appTargetsDesktop = true;
  bool anyAppModified = false;
  bool navBack = false, navNext = false;
  // The handler of the first selected node, and its ancestors'.
  bool scriptSelected = false;
  bool deploymentSelected = false;
  bool inDatabase = false, inTable = false, databaseConnected = false;
  bool inForm = false;
  bool nodeHasOptions = false;
  bool nodePageShown = false;
  bool formLayoutAbsolute = false;
};

// The word for that context (undo and redo from the history).
int32_t ComputeStudioStateFlags(const StudioStateContext& context);
// The word of the studio as it is now.
int32_t GetStudioStateFlags();
