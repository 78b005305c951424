// Small helpers the studio's commands share: numbers on a grid, identities
// as text, names made safe for scripts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class NodeId;

// The multiple of step nearest to value (halves away from zero); value
// itself when step is not positive.
int32_t RoundToMultiple(int32_t value, int32_t step);
// Brings x and y to the nearest multiples of the grid's width and height.
void SnapToGrid(int32_t& x, int32_t& y, int32_t gridX, int32_t gridY);
// The node of the identity written as text, or null (empty, malformed or
// unknown identities, and the all-zero one).
Ref<NodeId> NodeIdFromGuidText(const String& text);
// The node's identity as text; empty for a missing node or a zero identity.
String GuidTextOf(NodeId* node);
// The name with every character that scripts cannot have in a name (blank,
// `!.[]"\/-:*?<>|) made an underscore.
String MakeSafeIdentifier(const String& name);
// The path relative to the folder when it lies inside it, else the path as
// given (the silent form of the relative-path question).
String MakeRelativePath(const String& path, const String& folder);

// Hands the file or address to the desktop's opener (one argument, no
// shell); false when it could not be started.
bool OpenInShell(const String& target);
// The studio's pages, from the product's settings: "WebSite",
// "IntroTutorial" and "DevicesPage". Without a setting the
// introduction tutorial is the page the install folder ships
// (Help/introduction.html). A page that is not set or cannot be opened is
// said in the error box; false then.
bool OpenProductWebSite();
bool OpenIntroTutorialPage();
bool OpenDevicesPage();
// The studio's own application document in its built-in image (forms,
// images), or null.
Ref<NodeId> FindStudioDocument();

// --- Messages, elements and pickers -------------------------------------------------

class Element;
class Object;
class Var;

// A build or script message ({NodeId, Line, msgType, msgText}) as one line:
// the node's name and "(line)" when known, " : ", the type, " : ", the text.
String FormatBuildMessage(const Var& message);
// Sets an element's property to a text.
void SetElementText(Element* element, const char16_t* property, const String& text);
// A new element of the script type with its properties set from texts, in
// order, appended to the parent when one is given; null when the type makes
// no element.
struct UiProperty {
  const char16_t* name;
  String value;
};
Ref<Element> CreateUiElement(Element* parent, const String& type, std::initializer_list<UiProperty> properties = {});

// The root of the application that owns the selection, or null.
Ref<NodeId> GetSelectionAppRoot();
// The file dialog, starting at the path, else "LastPath", else the
// application's folder; the folder of a chosen file becomes "LastPath".
// With offerRelative the user is offered the path relative to one of the
// application's folders. False (path unchanged) when cancelled or failed.
bool ShowPathDialog(Object* owner, String& path, const String& filter, const String& title, const String& options,
                    bool offerRelative);
// ShowPathDialog with the filter, title and options the property's type
// information gives (PathFilter, PathTitle, PathOptions).
bool EditPathProperty(Object* owner, String& path, Object* propertyType);
// The path written with the folder macro ({exeDir}, {appDir}, {comDir},
// {tmpDir}) whose expansion for the application is the
// longest beginning of the path; empty when none is.
String RelativePathFor(const String& path, NodeId* app);
// Offers RelativePathFor in frmRelPath (or takes it, when silent).
void ShowRelativePathDialog(String& path, Object* owner, bool silent);
bool AskForFolder(Object* owner, String& path, const String& title);
// The data-link chooser; true with the connection string chosen.
bool ShowDataLinksDialog(Object* owner, String& connection);
// The rsc-Image nodes below the application, ordered by name without case
// (a name equal to an earlier one but for case follows the ordered ones).
std::vector<Ref<NodeId>> CollectImageResources(NodeId* app);
// A popup listing "<None>" and the application's images; true with the
// name chosen (empty for "<None>"), false when dismissed.
bool ShowImageResourcePicker(Object* owner, String& imageName);
// The image picker's popup over the application's images, filled and not
// shown: "<None>", then a row per image (its picture and a button whose
// formResult holds the name under "Image").
Ref<Element> MakeImagePickerForm(Object* owner, NodeId* app);
// A picker popup for the owner: the form (popup, sized to fit) holding one
// scrolling list group of that width, 400 high, shaded as the owner's colour
// scheme; null when it cannot be made.
Ref<Element> CreatePickerPopup(Object* owner, const char16_t* listWidth, Ref<Element>& list);
// One choice of a picker's list: a flat button the width of its parent that
// closes the picker with the result (its formResult); its caption left
// aligned when asked. Null when it cannot be made.
Ref<Element> AddPickerChoice(Element* parent, const String& caption, const Var& result, bool alignLeft = false);
// Opens the picker modally over the owner and destroys its window afterwards:
// the formResult of the button that closed it, unset when none did.
Var RunPickerPopup(Element* popup, Object* owner);

// The buttons the property pages build into frmMain (their repository nodes
// name the field they serve in _Target): a text field edited in the zoom
// dialog frmTextZoom (_Caption, _Language, _LineWrap), a connection string
// chosen with the data-link chooser, and the colour of efFontColor.
class EventRecord;
class Form;
void OnZoomTextClicked(EventRecord& event);
// The zoom dialog's halves: frmTextZoom filled from the button's node with
// the target's text (null when it cannot be made), and its text given to the
// target, marked changed, unless the dialog was cancelled.
Ref<Form> MakeTextZoomDialog(Element* button, Element* target, Element* owner);
void TakeTextZoomResult(Form* dialog, Element* target);
void OnDataLinkClicked(EventRecord& event);
void OnColorBrowseClicked(EventRecord& event);
