// Native types: the declarations of a native library call (type definitions
// and data structures of the application document) resolved into the memory
// layout that the platform's C compiler uses for them.
//
// Layout rules (x86-64 Linux, LP64):
//   - "Char", "UChar", "Boolean" 1 byte; "Int16", "UInt16" 2; "Int32",
//     "UInt32", "Float" 4; "Int64", "UInt64", "Double" 8; "StringA" and
//     "StringW" are pointers (8). Any other simple type has size 0: nothing is
//     written or read. A simple type's size is also its alignment.
//   - By reference: a pointer (size 8, alignment 8) to the value.
//   - Array: arrayLength elements (a structure, else the simple type); its
//     alignment is the element's alignment, the structure's own alignment for
//     an array of structures (as the compiler aligns it).
//   - Structure: each member at the next multiple of its alignment; the
//     structure's alignment is its largest member alignment and its size the
//     end of its last member rounded up to that alignment.
//
// A declaration comes from a document, so the resolver checks its own
// arithmetic: sizes and offsets are computed in 64 bits and refused above
// kNativeSizeLimit, an arrayLength must be a decimal number, a structure may
// not contain itself by value (directly or through others; by reference it
// may), and nesting is bounded. Each refusal records DT_ERR_TYPE_LAYOUT; a
// name that no declaration carries records DT_ERR_MISSING_TYPE.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DT_String.h"

class NodeId;

constexpr uint64_t kNativeSizeLimit = uint64_t(1) << 30;
constexpr int kNativeNestingLimit = 64;

enum class NativeKind : uint8_t {
  None,  // an unknown simple type: size 0
  Char,
  UChar,
  Boolean,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Float,
  Int64,
  UInt64,
  Double,
  StringA,
  StringW,
};

// The script value a read value is converted to ("jsType").
enum class NativeJsType : uint8_t { None, String, Integer, Float, Date, Boolean };

NativeKind NativeKindFromName(const String& simpleType);
uint64_t NativeKindSize(NativeKind kind);

struct NativeStruct;

// One resolved type definition.
struct NativeType {
  String name;
  NativeKind kind = NativeKind::None;
  const NativeStruct* structure = nullptr;  // "objectType"
  bool isRef = false;
  bool isArray = false;
  uint64_t count = 1;  // array elements
  NativeJsType jsType = NativeJsType::None;

  // One element: the structure, else the simple type.
  uint64_t ElementSize() const;
  uint64_t ElementAlign() const;
  // The value itself (what a reference points to).
  uint64_t ValueSize() const { return isArray ? count * ElementSize() : ElementSize(); }
  // As placed in a structure, an array or an argument.
  uint64_t Size() const { return isRef ? 8 : ValueSize(); }
  uint64_t Align() const { return isRef ? 8 : ElementAlign(); }
};

struct NativeField {
  String name;
  const NativeType* type = nullptr;
  uint64_t offset = 0;
};

struct NativeStruct {
  String name;
  std::vector<NativeField> members;
  uint64_t size = 0;
  uint64_t align = 0;
  bool resolving = false;  // while its members are being resolved
};

// The attributes of an app-TypeDefinition and of an app-DataStructure, as
// the resolver reads them.
struct NativeTypeDecl {
  String simpleType, objectType, isRef, isArray, arrayLength, jsType;
};
struct NativeStructDecl {
  std::vector<std::pair<String, String>> members;  // (name, typedef name) in order
};

// Where the resolver finds declarations by name.
class NativeDeclSource {
public:
  virtual ~NativeDeclSource() = default;
  virtual bool FindTypeDef(const String& name, NativeTypeDecl* out) = 0;
  virtual bool FindStructure(const String& name, NativeStructDecl* out) = 0;
};

// Declarations of the application that holds a node.
class NodeDeclSource : public NativeDeclSource {
public:
  explicit NodeDeclSource(NodeId* context) : m_context(context) {}
  bool FindTypeDef(const String& name, NativeTypeDecl* out) override;
  bool FindStructure(const String& name, NativeStructDecl* out) override;
  // The attributes of one app-TypeDefinition node.
  static NativeTypeDecl ReadTypeDef(NodeId* node);

private:
  NodeId* m_context;
};

// The resolved types of one declaration. Every type and structure it hands
// out lives as long as the set; a name is resolved once. A set whose
// resolution failed is thrown away: what it holds may be incomplete.
class NativeTypeSet {
public:
  explicit NativeTypeSet(NativeDeclSource* source) : m_source(source) {}

  // The type definition of that name with everything it names; null with
  // DT_ERR_MISSING_TYPE or DT_ERR_TYPE_LAYOUT in the status.
  const NativeType* Resolve(const String& typedefName);
  // The same for a definition given by its attributes.
  const NativeType* ResolveDecl(const String& name, const NativeTypeDecl& decl);

private:
  const NativeType* ResolveAt(const String& name, int depth);
  const NativeType* Build(const String& name, const NativeTypeDecl& decl, int depth);
  const NativeStruct* ResolveStruct(const String& name, bool byRef, const String& user, int depth);
  bool CheckSizes(const String& name);

  NativeDeclSource* m_source;
  std::map<std::u16string, std::unique_ptr<NativeType>> m_types;
  std::map<std::u16string, std::unique_ptr<NativeStruct>> m_structs;
  std::vector<std::unique_ptr<NativeType>> m_anonymous;
};
