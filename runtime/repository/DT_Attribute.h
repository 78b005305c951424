// Attribute and AttributeSet: the attributes of one repository node.
//
// Every store answers a node's attributes through these two interfaces: a name
// (compared without regard to case in every store) mapped to a Var value, with
// typed reads that take a default. EmptyAttributeSet is the shared set with no
// attributes, handed out where a caller needs an object rather than null.
//
// An Attribute returned by Find, FindByValue or GetAt is borrowed from its set:
// it stays valid until the set's attributes are next added, removed or
// replaced, and the caller never frees it.
#pragma once

#include <cstdint>

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"

class InputStream;
class OutputStream;
class Node;

class Attribute {
public:
  virtual ~Attribute() = default;

  virtual String GetName() const = 0;
  virtual void SetName(const String& name) = 0;
  virtual Var GetValue() const = 0;
  virtual void SetValue(const Var& value) = 0;
  // The value converted to text.
  virtual String GetValueString() const = 0;
  virtual void SetValueString(const String& text) = 0;
  virtual void SerializeOut(OutputStream& out) const = 0;
  virtual void SerializeIn(InputStream& in) = 0;
};

// The attributes of one node. It is an event source so that derived objects
// (the XML element) can announce their changes.
class AttributeSet : public Object {
public:
  DT_OBJECT(AttributeSet, Object)

public:

  // Replaces this set's attributes with copies of the other set's.
  virtual void Copy(const AttributeSet& other) = 0;
  virtual String GetString(const String& name, const String& defaultValue) const = 0;
  virtual bool GetBool(const String& name, bool defaultValue) const = 0;
  virtual int32_t GetInt32(const String& name, int32_t defaultValue) const = 0;
  // Clears out, then stores the attribute's value in it when present.
  virtual void GetValue(const String& name, Var& out) const = 0;
  // Sets the attribute from text, adding it when missing.
  virtual void SetString(const String& name, const String& value) = 0;
  virtual int32_t GetCount() const = 0;
  virtual void Remove(const String& name) = 0;
  virtual void RemoveAll() = 0;
  virtual bool Has(const String& name) const = 0;
  virtual Attribute* FindByValue(const String& name, const Var& value) = 0;
  virtual Attribute* Find(const String& name) = 0;
  virtual Attribute* GetAt(int32_t index) = 0;
  virtual void SerializeOut(OutputStream& out) const = 0;
  // Replaces the attributes with those read; false (Status set) on bad input.
  virtual bool SerializeIn(InputStream& in) = 0;
  virtual bool IsEmptySet() const { return false; }
  // Called after an attribute of the set was set or removed.
  virtual void OnAttributeChanged(const String& name, const Var& newValue, const Var& oldValue) {
    (void)name, (void)newValue, (void)oldValue;
  }
  // The XML element this set belongs to, or null.
  virtual Node* AsNode() { return nullptr; }

  // The event part: listeners of this node's events. Most sets never have
  // a listener (a loaded application is mostly elements nobody subscribes
  // to), so the event part is made when first asked for; until then the
  // const form answers a shared empty one.
  EventSource& Events();
  const EventSource& Events() const;
  // Events().HasEntries() without making the event part.
  bool HasEventEntries() const;

  AttributeSet() = default;
  ~AttributeSet() override;
  AttributeSet(const AttributeSet&) = delete;
  AttributeSet& operator=(const AttributeSet&) = delete;

private:
  // Installed once with an atomic exchange, so that two threads asking for
  // it at once end up with one; freed with the set.
  EventSource* m_events = nullptr;
};

// The attribute set with no attributes: every read answers its default.
class EmptyAttributeSet final : public AttributeSet {
public:
  DT_OBJECT(EmptyAttributeSet, AttributeSet)

public:

  void Copy(const AttributeSet&) override {}
  String GetString(const String&, const String& defaultValue) const override { return defaultValue; }
  bool GetBool(const String&, bool defaultValue) const override { return defaultValue; }
  int32_t GetInt32(const String&, int32_t defaultValue) const override { return defaultValue; }
  void GetValue(const String&, Var& out) const override { out.Clear(); }
  void SetString(const String&, const String&) override {}
  int32_t GetCount() const override { return 0; }
  void Remove(const String&) override {}
  void RemoveAll() override {}
  bool Has(const String&) const override { return false; }
  Attribute* FindByValue(const String&, const Var&) override { return nullptr; }
  Attribute* Find(const String&) override { return nullptr; }
  Attribute* GetAt(int32_t) override { return nullptr; }
  void SerializeOut(OutputStream&) const override {}
  bool SerializeIn(InputStream&) override { return true; }
  bool IsEmptySet() const override { return true; }
};
