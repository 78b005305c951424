// The build-time hive tool: reads resource documents into node trees and
// writes them as one hive image with the runtime's own hive builder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "repository/DT_HiveTree.h"

// Parses an XML document (UTF-8) into a node tree. Nodes take their identity
// from a GUID attribute (32 hexadecimal digits, optionally ":" and an
// instance); a node without one gets an identity derived from `seed` and its
// position, so that the same document always builds the same hive.
// Null with an error text on bad XML or a malformed GUID.
std::shared_ptr<HiveTreeNode> ReadHiveXml(const std::string& xml, const std::string& seed, std::string* error);

// The same for a file, its name (without folders) as the seed; null with an
// error text when the file cannot be read.
std::shared_ptr<HiveTreeNode> ReadHiveXmlFile(const std::string& path, std::string* error);

// Reads a node identity from its text form; false when malformed.
bool ParseHiveGuid(const std::u16string& text, HiveKey* key);

// Runs on a hive image the checks the runtime makes of a hive from outside,
// and those of a type-information block on every data block in it: the
// runtime trusts its built-in hive without them. False with the rule broken.
bool CheckBuiltHive(const std::vector<uint8_t>& image, std::string* error);

// Runs the tool with its command line:
//   hivebuild --output FILE [--align 4] ITEM...
// where each ITEM adds one root, in order:
//   FILE.xml                          the document's root with its descendants
//   --compiled-typeinfo GUID FILE.xml a childless TypeInfo root of that identity
//                                     whose data is the library's compiled block
//   --tree-typeinfo GUID FILE.xml     the library's tree under a TypeInfo root
//                                     of that identity
// The image is checked (CheckBuiltHive), then written to FILE.tmp and
// renamed. Answers the exit code.
int RunHiveBuild(const std::vector<std::string>& args, std::string* message);
