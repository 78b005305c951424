// The handler of one node of an open application in the project tree: it
// answers what the studio asks about the node (label, images, menu context,
// design page, options, type information) and follows the node's changes.
//
// The controller makes every handler through its factory and keeps it in its
// map under the node's identity; it subscribes to the handler's events
// (`Events()`) when it makes it. Main thread only.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"
#include "studio/AP_Studio.h"

class Element;
class InterfaceTI;
class NodeId;
template <class T>
class List;

class NodeHandler : public Object {
  DT_OBJECT(NodeHandler, Object)

public:
  NodeHandler();
  ~NodeHandler() override;

  // The events the handler fires ("NodeStateChanged", "DirtyChanged", ...).
  EventSource& Events() { return m_events; }

  NodeId* GetNode() const { return m_node.Get(); }
  void SetNode(NodeId* node);
  // The handler of the parent node; empty at an application's root.
  NodeHandler* GetParent() const { return m_parent.Get(); }
  void SetParent(NodeHandler* parent);
  // The controller that made the handler; it outlives its handlers and
  // clears this link when it goes.
  StudioApp* GetStudio() const { return m_studio; }
  void SetStudio(StudioApp* studio) { m_studio = studio; }
  // Set by the node page while this node's design page is open.
  bool IsDesignOpen() const { return m_designOpen; }
  void SetDesignOpen(bool open) { m_designOpen = open; }

  // Called once after the node is set.
  virtual void Attach();
  // The design page for the nodes of the selection (identity texts), built
  // into the container; the base leaves the container empty.
  virtual void OpenDesign(List<String>* selection, Element* container);
  virtual void CloseDesign();
  virtual void SetDesignSelection(List<String>* selection);
  // The node joins or leaves the nodes that the shown page involves.
  virtual void OnPageEnter();
  virtual void OnPageLeave();
  // The handlers of the node and of its subtree exist (their tree items are
  // made as the project tree shows them).
  virtual void OnAddedToTree();
  // The name the menus' "ContextDefault" lists name this node by.
  virtual String GetContextName();
  virtual String GetLabel();
  // The tree item's image, its image when selected and two overlays.
  virtual void GetImages(String& image, String& selectedImage, String& overlay1, String& overlay2);
  virtual Ref<InterfaceTI> GetTypeInfo();
  virtual bool HasOptions();
  virtual void ShowOptions();

  // Asks the controller to show this node's label and images again.
  void RefreshTreeItem();
  // Whether the type manager knows a new-object wizard for the node's type
  // (a node made by its wizard has had its options set there).
  bool HasNewObjectWizard() const;
  // The node's attribute as text, empty when absent.
  String GetAttr(const char16_t* name) const;
  // This handler, else the nearest parent handler, whose kind test accepts
  // the class name; null when there is none.
  NodeHandler* FindUp(const char16_t* className);

private:
  EventSource m_events;
  Ref<NodeId> m_node;
  Ref<NodeHandler> m_parent;
  StudioApp* m_studio = nullptr;
  bool m_designOpen = false;
};

// A text longer than 30 characters cut to its first 30 followed by "..." (a
// surrogate pair is never split).
String CutTreeText(const String& text);
