// Handlers of forms and of the elements placed on them. While a form's
// design page is open, the form node holds a live copy of the form built
// in the page's device emulator (the design form); every element node keeps
// that copy in step with its document node.
#pragma once

#include <memory>

#include "studio/tree/AP_DefaultNode.h"

class DeviceEmulator;
class Form;
struct NodeGuid;

// The base of every element that lives on a form.
class FormElementNode : public DefaultNode {
  DT_OBJECT(FormElementNode, DefaultNode)

public:
  // The live element built from the node in the design form of the form
  // this handler belongs to; null while that form is not being designed.
  Ref<Element> FindDesignElement(NodeId* node);

  Ref<InterfaceTI> GetTypeInfo() override;
  void OnAttributeChanged(const String& attribute, const String& newValue, const String& oldValue) override;
  void OnChildAdded(NodeId* child, NodeId* next) override;
  void OnChildRemoved(NodeId* child) override;
};

// A form.
class FormNode : public FormElementNode {
  DT_OBJECT(FormNode, FormElementNode)

public:
  FormNode();
  ~FormNode() override;

  void OpenDesign(List<String>* selection, Element* container) override;
  void CloseDesign() override;
  void SetDesignSelection(List<String>* selection) override;
  void OnAttributeChanged(const String& attribute, const String& newValue, const String& oldValue) override;
  void OnEvent(EventRecord& record) override;

  Ref<Form> GetDesignForm() const;
  // The live element built from the node of that identity in the design
  // form (depth first, the first that matches); null while the page is
  // closed or when the node has no live element.
  Ref<Element> FindLiveElement(const NodeGuid& id);
  // A new live element (and those below it) for later look-ups.
  void AddLiveElements(Element* element);
  DeviceEmulator* GetEmulator() const { return m_emulator.Get(); }
  // The layout mode and grid of the designer settings, onto the design form.
  void ApplyLayoutMode();
  // Where the emulator puts an element dropped without a position.
  void UpdateInsertionTarget();
  // The selection's marks and handles, onto the emulator.
  void ApplyDesignSelection();
  // "Group Elements" along the alignment ("Top", "Middle", ...).
  void GroupSelectedElements(const String& alignment);
  // The selection as last given to the design page (identity texts).
  List<String>* GetDesignSelectionList() const { return m_selection.Get(); }

private:
  void BuildDesignPage(Element* container);
  // After a page change: drops the selected elements it hid.
  void DropHiddenFromSelection();

  // Events of the studio, the property panel and the emulator go to this
  // part while the page is open; the node's own events go to DefaultNode.
  class Sink : public EventListener {
  public:
    explicit Sink(FormNode* owner) : m_owner(owner) {}
    void OnEvent(EventRecord& record) override;

  private:
    FormNode* m_owner;
  };

  // The design form's elements by their nodes' identities, checked on
  // every look-up.
  struct LiveIndex;
  Sink m_sink;
  std::unique_ptr<LiveIndex> m_index;
  Ref<List<String>> m_selection;
  Ref<Element> m_designForm;
  Ref<DeviceEmulator> m_emulator;
  bool m_listensToStudio = false;
  bool m_listensToProps = false;
};

// Selection-mark flags for the design surface: the three handles offered
// (bottom, bottom-right, right), the drag mark and the primary mark.
constexpr uint32_t kDesignMarkForm = 0xB0;
constexpr uint32_t kDesignMarkElement = 0x1B0;
constexpr uint32_t kDesignMarkPrimary = 0x200;
// The marks of a selected node: its type ("ui-Form" or another) and whether
// it has the tree's focus.
uint32_t DesignMarkFlags(const String& nodeType, bool focused);

// What an event of the design surface, the studio or the property panel
// does while the form's design page is open.
void OnFormDesignEvent(FormNode& form, EventRecord& record);
