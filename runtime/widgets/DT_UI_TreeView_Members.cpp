// The script members of ui-TreeView: items addressed by key.
#include "widgets/DT_UI_TreeView_Win32.h"

#include "core/DT_OptionWords.h"
#include "repository/DT_NativeMember.h"
#include "values/DT_VarDisplay.h"

namespace {

// The pointer goes back to Object first and then down to TreeView. A direct cast from void* would
// skip the adjustment needed when the Object part does not start at the object's own address.
TreeView* TV(void* self) { return static_cast<TreeView*>(static_cast<Object*>(self)); }

Object* TreeViewCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW TreeView(); }
bool TreeViewInit(void* self, AttributeSet* a, NodeId* node) { return TV(self)->InitTreeView(a, node); }

// A named argument as text; an absent or empty one is no value.
struct KeyArg {
  String text;
  bool given = false;
  KeyArg(Var& named, const char16_t* name) {
    // HasElement is asked before indexing because indexing a Var by name can create the element,
    // which is how the event arguments in this program are built.
    if (named.HasElement(name) && !VarIsUninit(named[name]) && !VarIsNull(named[name])) {
      text = VarDisplayText(named[name]);
      given = !text.IsEmpty();
    }
  }
  // The pointer leads into this object's own text, so it must not outlive the KeyArg. A temporary
  // written inside a call's argument list lives until that call has returned, which is why the
  // one-line members below can use it.
  const char16_t* Get() const { return given ? text.GetWChars() : nullptr; }
};

// An image argument: a text names an application resource, an Image object
// is taken as it is, anything else is no image.
Ref<Image> ImageArg(TreeView* tree, Var& named, const char16_t* name) {
  if (!named.HasElement(name))
    return nullptr;
  Var& v = named[name];
  if (VarIsText(v))
    return tree->ResolveImage(v.GetStringW().GetWChars());
  if (v.GetType() == VarTypeObject) {
    Ref<Object> o = v.GetObject();
    // The kind is checked before the static_cast, which checks nothing itself. An object of
    // another kind falls through to no image.
    if (o && o->IsKindOf(u"Image"))
      return Ref<Image>(static_cast<Image*>(o.Get()));
  }
  return nullptr;
}

void GetSelectedItemP(void* self, Var& out) { out.SetStringW(TV(self)->GetSelectedItem()); }
// A key without a row leaves the selection as it was, because SelectItem acts only on rows above
// 0.
void PutSelectedItemP(void* self, const Var& in) { TV(self)->SelectItem(in.GetStringW().GetWChars()); }

// Scripts say which item the new one goes before, while InsertItem wants the key it goes after, or
// the first flag. This member does the conversion and holds the images in references until the
// insert is done.
void InsertItemM(void* self, Var& named, Var&, Var&) {
  TreeView* t = TV(self);
  const KeyArg parent(named, u"keyParent"), key(named, u"key"), text(named, u"text");
  const KeyArg before(named, u"insertBefore"), options(named, u"options");
  const Var data = named.HasElement(u"data") ? named[u"data"] : Var();
  bool canHaveChildren = false, expand = false;
  if (options.given) {
    canHaveChildren = HasOptionWord(options.text, u"canHaveChildren");
    expand = HasOptionWord(options.text, u"expand");
  }
  Ref<Image> image = ImageArg(t, named, u"image");
  Ref<Image> expanded = ImageArg(t, named, u"imageExpanded");
  String afterKey;
  bool first = false;
  if (before.given) {
    RowNode* node = t->FindItemNode(before.Get());
    // With siblings A, B and C, inserting before C gives afterKey B. Inserting before A finds no
    // previous sibling, so afterKey stays empty and first becomes true. An insertBefore key that
    // names no item ends the same way, as first.
    afterKey = node ? t->KeyOfRow(t->PrevSibling(node)) : String();
    first = afterKey.IsEmpty();
  }
  t->InsertItem(parent.Get(), key.Get(), text.Get(), image.Get(), expanded.Get(), data,
                afterKey.IsEmpty() ? nullptr : afterKey.GetWChars(), first, expand, canHaveChildren);
}

void ExpandItemM(void* self, Var& named, Var&, Var&) { TV(self)->ExpandItem(KeyArg(named, u"key").Get()); }
void CollapseItemM(void* self, Var& named, Var&, Var&) { TV(self)->CollapseItem(KeyArg(named, u"key").Get()); }
void CollapseAllItemsM(void* self, Var&, Var&, Var&) { TV(self)->CollapseAllItems(); }
void GetItemDataM(void* self, Var& named, Var&, Var& result) {
  // An unknown key leaves the result untouched, so the script gets no value.
  TV(self)->GetItemData(KeyArg(named, u"key").Get(), result);
}
void SetItemDataM(void* self, Var& named, Var&, Var&) {
  // Without a data argument an empty Var is stored, which clears the item's earlier data.
  TV(self)->SetItemData(KeyArg(named, u"key").Get(), named.HasElement(u"data") ? named[u"data"] : Var());
}
void GetItemTextM(void* self, Var& named, Var&, Var& result) {
  result.SetStringW(TV(self)->GetItemText(KeyArg(named, u"key").Get()));
}
void SetItemTextM(void* self, Var& named, Var&, Var&) {
  const KeyArg text(named, u"text");
  TV(self)->SetItemText(KeyArg(named, u"key").Get(), text.given ? text.Get() : u"");
}
void RemoveItemM(void* self, Var& named, Var&, Var&) { TV(self)->RemoveItem(KeyArg(named, u"key").Get()); }
void RemoveAllItemsM(void* self, Var&, Var&, Var&) { TV(self)->RemoveAllItems(); }
void EnsureItemVisibleM(void* self, Var& named, Var&, Var&) {
  TV(self)->EnsureItemVisible(KeyArg(named, u"key").Get());
}

void SetItemImagesM(void* self, Var& named, Var&, Var&) {
  TreeView* t = TV(self);
  // The order of the names is fixed by SetItemImages: index i becomes mask bit 1 << i, and the
  // images are passed on in the same order.
  const char16_t* names[] = {u"image", u"imageExpanded", u"imageOverlay1", u"imageOverlay2"};
  uint32_t mask = 0;
  Ref<Image> images[4];
  for (int i = 0; i < 4; ++i) {
    // An undefined argument leaves its image alone, while null counts as given and clears it. For
    // example, image null with only imageOverlay2 also set gives mask 0x9: the first image is
    // removed, the second overlay replaced, the other two kept.
    if (!named.HasElement(names[i]) || VarIsUninit(named[names[i]]))
      continue;
    mask |= 1u << i;
    images[i] = ImageArg(t, named, names[i]);
  }
  t->SetItemImages(KeyArg(named, u"key").Get(), mask, images[0].Get(), images[1].Get(), images[2].Get(),
                   images[3].Get());
}

void GetSelectionM(void* self, Var&, Var&, Var& result) {
  // The result is made an array before the loop, so an empty selection comes back as an empty
  // array and not as no value.
  result.Coerce(VarTypeArray);
  const std::vector<String> keys = TV(self)->GetSelectedKeys();
  for (size_t i = 0; i < keys.size(); ++i)
    result[int32_t(i)].SetStringW(keys[i]);
}

void SetSelectionM(void* self, Var& named, Var&, Var&) {
  std::vector<String> keys;
  // Without a selection argument the list stays empty, and SetSelectedKeys takes an empty list as
  // a request to select nothing.
  if (named.HasElement(u"selection")) {
    Var& list = named[u"selection"];
    const int32_t n = list.GetValueCount();
    for (int32_t i = 0; i < n; ++i)
      keys.push_back(list[i].GetStringW());
  }
  TV(self)->SetSelectedKeys(keys);
}

// The navigation methods: one link from the item's row; no value unless it
// leads to a row with an item.
template <int Link>
void NavigateM(void* self, Var& named, Var&, Var& result) {
  TreeView* t = TV(self);
  const RowNode* node = t->FindItemNode(KeyArg(named, u"key").Get());
  if (!node)
    return;
  const RowNode* to = nullptr;
  switch (Link) {
  case 0: to = node->parent; break;
  case 1: to = node->firstChild; break;
  case 2:
    // A row links only to its first child, so the last one is reached by walking the siblings.
    to = node->firstChild;
    while (to && to->nextSibling)
      to = to->nextSibling;
    break;
  // The siblings are asked of the tree and not read from the node, because top-level rows are
  // found by scanning the grid.
  case 3: to = t->NextSibling(node); break;
  default: to = t->PrevSibling(node); break;
  }
  const String key = t->KeyOfRow(to);
  if (!key.IsEmpty())
    result.SetStringW(key);
}

}  // namespace

DT_NATIVE_BEGIN(UiTreeView)
  DT_NATIVE(u"ui-TreeView", u"~ctor", TreeViewCtor);
  DT_NATIVE(u"ui-TreeView", u"~init", TreeViewInit);
  DT_NATIVE(u"ui-TreeView", u"selectedItem-~get", GetSelectedItemP);
  DT_NATIVE(u"ui-TreeView", u"selectedItem-~put", PutSelectedItemP);
  DT_NATIVE(u"ui-TreeView", u"insertItem", InsertItemM);
  DT_NATIVE(u"ui-TreeView", u"expandItem", ExpandItemM);
  DT_NATIVE(u"ui-TreeView", u"collapseItem", CollapseItemM);
  DT_NATIVE(u"ui-TreeView", u"collapseAllItems", CollapseAllItemsM);
  DT_NATIVE(u"ui-TreeView", u"getItemData", GetItemDataM);
  DT_NATIVE(u"ui-TreeView", u"setItemData", SetItemDataM);
  DT_NATIVE(u"ui-TreeView", u"getItemText", GetItemTextM);
  DT_NATIVE(u"ui-TreeView", u"setItemText", SetItemTextM);
  DT_NATIVE(u"ui-TreeView", u"removeItem", RemoveItemM);
  DT_NATIVE(u"ui-TreeView", u"removeAllItems", RemoveAllItemsM);
  DT_NATIVE(u"ui-TreeView", u"ensureItemVisible", EnsureItemVisibleM);
  DT_NATIVE(u"ui-TreeView", u"setItemImages", SetItemImagesM);
  DT_NATIVE(u"ui-TreeView", u"getSelection", GetSelectionM);
  DT_NATIVE(u"ui-TreeView", u"setSelection", SetSelectionM);
  // The numbers select the branches of the switch in NavigateM. A new link needs its own case
  // there, since any number without one acts as the previous sibling.
  DT_NATIVE(u"ui-TreeView", u"getParentItem", NavigateM<0>);
  DT_NATIVE(u"ui-TreeView", u"getFirstChildItem", NavigateM<1>);
  DT_NATIVE(u"ui-TreeView", u"getLastChildItem", NavigateM<2>);
  DT_NATIVE(u"ui-TreeView", u"getNextSiblingItem", NavigateM<3>);
  DT_NATIVE(u"ui-TreeView", u"getPreviousSiblingItem", NavigateM<4>);
DT_NATIVE_END(UiTreeView)
