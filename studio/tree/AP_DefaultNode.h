// The handler every node type builds on: the tree label and images from the
// node's attributes and type, and the reaction to the node's changes (the
// application marked changed once per change batch, the tree kept in step).
#pragma once

#include "studio/tree/AP_NodeHandler.h"

class Var;

// One name offered by script completion and the image shown beside it.
struct CompletionItem {
  String text;
  int32_t image = 0;
};

class DefaultNode : public NodeHandler, public EventListener {
  DT_OBJECT(DefaultNode, NodeHandler)

public:
  DefaultNode();
  ~DefaultNode() override;

  // Subscribes to every event of the node.
  void Attach() override;
  // The Name, else the element name; then the Caption (else the
  // TooltipTitle) in double quotes.
  String GetLabel() override;
  // "Element" followed by the name of the node's interface.
  void GetImages(String& image, String& selectedImage, String& overlay1, String& overlay2) override;

  // The name scripts know the node by.
  virtual String GetName();
  virtual void OnAfterSave();
  virtual void OnAttributeChanged(const String& attribute, const String& newValue, const String& oldValue);
  virtual void OnChildAdded(NodeId* child, NodeId* next);
  virtual void OnChildRemoved(NodeId* child);
  virtual void OnTextChanged(const String& textHash);

  // The node's events: "Changed", "AfterSave" and "NodeModification" batches.
  void OnEvent(EventRecord& record) override;
  void OnNodeEvent(const String& name, const Var& args);

  // Set on "Changed", cleared on "AfterSave".
  bool IsChanged() const { return m_changed; }

  // Appends the page names of the form this node belongs to: the form's
  // "PageFilterOptions" in order, then the pages its elements name.
  void GetPageList(List<String>* pages);
  // Appends the distinct "Page" values of the node and its descendants.
  static void CollectPages(NodeId* node, List<String>* pages);
  // The first event of the node's interface; empty when there is none.
  String GetDefaultEventName();
  // The names visible at this node that begin with the prefix (the script
  // tooling supplies the walk).
  Ref<List<CompletionItem>> CollectCompletionNames(const String& prefix, bool upward);

  // Marks the application this node belongs to as changed (once: nothing
  // while it is marked already).
  void MarkApplicationChanged();

private:
  void OnModification(const Var& batch);

  bool m_changed = false;
};
