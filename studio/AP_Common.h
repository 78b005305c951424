// Small helpers the studio's commands share: numbers on a grid, identities
// as text, names made safe for scripts.
#pragma once

#include <cstdint>

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class NodeId;

// The multiple of step nearest to value (halves away from zero); value
// itself when step is not positive.
int32_t RoundToMultiple(int32_t value, int32_t step);
// Brings x and y to the nearest multiples of the grid's width and height.
void SnapToGrid(int32_t& x, int32_t& y, int32_t gridX, int32_t gridY);
// The node of the identity written as text, or null (empty, malformed or
// unknown identities, and the all-zero one).
Ref<NodeId> NodeIdFromGuidText(const String& text);
// The node's identity as text; empty for a missing node or a zero identity.
String GuidTextOf(NodeId* node);
// The name with every character that scripts cannot have in a name (blank,
// `!.[]"\/-:*?<>|) made an underscore.
String MakeSafeIdentifier(const String& name);
// The path relative to the folder when it lies inside it, else the path as
// given (the silent form of the relative-path question).
String MakeRelativePath(const String& path, const String& folder);

// Hands the file or address to the desktop's opener (one argument, no
// shell); false when it could not be started.
bool OpenInShell(const String& target);
// The studio's pages on the web, from the product's settings: "WebSite",
// "IntroTutorial", "ProductsPage" and "DevicesPage". An empty setting opens
// nothing.
void OpenProductWebSite();
void OpenIntroTutorialPage();
void OpenProductsPage();
void OpenDevicesPage();
// The studio's own application document in its built-in image (forms,
// images), or null.
Ref<NodeId> FindStudioDocument();
