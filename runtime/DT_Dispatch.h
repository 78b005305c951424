// The dispatching object: an Object that sets itself up from the attributes
// of the node it was created from and reads and writes its script properties
// by name, all through the type information of its script type.
#pragma once

#include "DT_Ref.h"
#include "DT_String.h"

class Var;
class InterfaceTI;
class AttributeSet;
class NodeId;

class DispatchObject : public Object {
  DT_OBJECT(DispatchObject, Object)

public:
  DispatchObject();
  ~DispatchObject() override;

  // Sets the object up from its attributes and node by running the
  // initialisation hooks of its interface (base types first). An object
  // whose script type has no type information is a fatal error.
  virtual bool Initialize(AttributeSet* attributes, NodeId* node);
  // Clears out, then calls the property's getter; false when the type has no
  // such property. The script binding does not call these two: it reaches the
  // getters and setters through the same lookup, cached per property, so an
  // override here would not be seen by scripts.
  virtual bool GetProperty(const String& name, Var& out);
  // Calls the property's setter; false for a missing name or a name that is
  // not a property. An object without type information is a fatal error.
  virtual bool SetProperty(const String& name, const Var& in);

  // The property's value as text (empty when there is no such property).
  String GetPropertyString(const String& name);

  // The interface of the object's script type, looked up once and cached
  // (an empty answer too).
  Ref<InterfaceTI> GetInterfaceTI();
  // The same without taking a reference, for hot paths: the object keeps the
  // interface while it lives or until SetInterfaceTI replaces it.
  InterfaceTI* PeekInterfaceTI();
  // Set by creation from type information: the interface that was asked for,
  // which may be a generalised type whose base made the object.
  void SetInterfaceTI(InterfaceTI* ti);

private:
  Ref<InterfaceTI> m_ti;
  bool m_tiLooked = false;
};
