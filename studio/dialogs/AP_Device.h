// The device catalogue: the devices for which applications are designed, run
// and deployed, read once at start-up from every "config.xml" below the
// install folder's "devices" folder, and the picker in which one is chosen.
// Every definition file read is added to the repository, so the emulator and
// the compiler find its Device and DeviceEmulatorSkin elements by identity.
#pragma once

#include "core/DT_List.h"
#include "core/DT_Ref.h"
#include "core/DT_String.h"

class Element;
class Image;
class NodeId;
class Object;

// One catalogue entry.
struct DeviceInfo {
  Ref<NodeId> device;
  Ref<NodeId> skin;  // the DeviceEmulatorSkin its Skin names in the same file
  String longName, model, manufacturer, shortManufacturer, target;
  String screen;  // "240w x 320h", or "(variable)"
  bool pocketPC = false;
  bool mono = false;
  Ref<Image> thumbnail;  // "thumbnail.bmp" beside the definition file

  // The identity in its text form.
  String Guid() const;
  // short manufacturer + " " + long name: the caption in device lists.
  String Caption() const;
};

using DeviceList = List<DeviceInfo>;

// Replaces the catalogue with the devices of the install folder's definition
// files, sorted by short manufacturer and long name (without regard to case;
// an entry whose key repeats an earlier one follows the sorted entries). A
// file that cannot be read is skipped: the answer holds the error texts of
// such files, one a line, empty when every file loaded.
String LoadDeviceCatalogue();
// Drops the catalogue; lookups answer null afterwards.
void FreeDeviceCatalogue();
// The catalogue (null before loading and after shutdown).
Ref<DeviceList> GetDeviceCatalogue();

// The first entry whose full or short manufacturer equals manufacturer and
// whose Name or LongName equals model, without regard to case; null when none.
// The entry belongs to the catalogue.
const DeviceInfo* FindDevice(const String& manufacturer, const String& model);
// The first entry whose identity text equals the text without regard to case.
const DeviceInfo* FindDeviceByGuid(const String& guid);

// The picker's result.
struct DeviceChoice {
  String Model, Mfr, Targ, GUID;
};
// Shows the device picker modally over the owner; true with the choice filled
// when a device was clicked, false (choice unchanged) otherwise. Without
// includeDesktop the "WINDESKTOP" entries are left out.
bool ShowDevicePicker(Object* owner, DeviceChoice& choice, bool includeDesktop);
// The picker's form, filled and not shown (the picker opens it); its shade
// is taken from the owner's colour scheme.
Ref<Element> MakeDevicePickerForm(Object* owner, bool includeDesktop);
// One information line of the picker: the label alone when the value is
// empty, else the label and the value side by side.
void AddDeviceInfoLine(Element* parent, const String& label, const String& value);
