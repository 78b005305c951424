// The dispatching object: an Object that sets itself up from the attributes
// of the node it was created from and reads and writes its script properties
// by name, all through the type information of its script type.
//
// The type information lives in the layer above the repository, and classes
// of the repository (hives, identities) dispatch too, so this object keeps it
// opaque: the type layer installs a DispatchTypes at start-up that finds a
// script type's interface and runs its hooks and accessors, and hands out the
// interface as its own type (GetInterfaceTI and friends in DT_TypeLookup.h).
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class Var;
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

  // The interface of the object's script type, looked up once through the
  // installed DispatchTypes and cached (an empty answer too). The object keeps
  // it while it lives or until SetTypeInfo replaces it, so the answer may be
  // used without taking a reference.
  Object* PeekTypeInfo() { return m_tiLooked ? m_ti.Get() : LookUpTypeInfo(); }
  // Set by creation from type information: the interface that was asked for,
  // which may be a generalised type whose base made the object.
  void SetTypeInfo(Object* ti);

private:
  Object* LookUpTypeInfo();

  Ref<Object> m_ti;
  bool m_tiLooked = false;
};

// What the type layer answers for dispatching objects. `ti` is always an
// interface that FindInterface gave or that was set with SetTypeInfo.
class DispatchTypes {
public:
  virtual ~DispatchTypes() = default;
  // The interface of a script type name, or none.
  virtual Ref<Object> FindInterface(const String& scriptType) = 0;
  virtual bool RunInitHooks(Object* ti, DispatchObject* self, AttributeSet* attributes, NodeId* node) = 0;
  // False when the interface has no property of that name.
  virtual bool GetProperty(Object* ti, DispatchObject* self, const String& name, Var& out) = 0;
  // False for a missing name or a name that is not a property.
  virtual bool SetProperty(Object* ti, DispatchObject* self, const String& name, const Var& in) = 0;
};

// Installed once while static objects are initialised; read afterwards.
void SetDispatchTypes(DispatchTypes* types);
