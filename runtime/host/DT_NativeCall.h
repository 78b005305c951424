// A prepared call of a native function: the parameter and return types of a
// declaration turned into the machine's calling convention, so that the
// function can be called with arguments laid out in memory.
//
// x86-64 Linux has one calling convention, so a declaration's convention
// ("cdecl" or the one where the callee removes its arguments) changes
// nothing here. The convention decides on its own which arguments travel in
// registers, which on the stack, and when a structure comes back through a
// hidden return buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct NativeType;

class NativeCall {
public:
  virtual ~NativeCall() = default;

  // The call for the parameter types (in order) and the return type; null
  // with DT_ERR_TYPE_LAYOUT in the status when the types cannot be passed.
  static std::unique_ptr<NativeCall> Prepare(const NativeType* returnType,
                                             const std::vector<const NativeType*>& params);

  // Bytes each argument's storage needs (a pointer's 8 at least), and the
  // return buffer's.
  virtual uint64_t ArgumentSize(size_t index) const = 0;
  virtual uint64_t ReturnSize() const = 0;

  // Calls the function. arguments[i] points to parameter i's storage, laid
  // out as the parameter's value (a pointer for references, arrays and
  // texts); the result is written to the start of returnBuffer. The list
  // itself is left as it was.
  virtual void Call(void* function, void* returnBuffer, void** arguments) const = 0;
};
