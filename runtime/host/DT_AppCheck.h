// Checks of the application tree made at start-up, before anything runs.
#pragma once

class NodeId;
class String;

// True for the element names that are read where they stand and make no
// object, so that no type describes them: an "Error" (a message template of
// the error list, which the error formatter reads wherever it stands), a
// "Device" (a device definition) and a "DeviceEmulatorSkin" (the skin the
// emulated device draws), both read by the emulated HAL. They are in use
// although no type knows them.
bool IsDataElement(const String& type);

// Reports every element of the tree whose name no type knows, with its
// document and line, on the debug stream and in the log (such an element is
// otherwise left out of the running application without a word). Returns how
// many there were.
int ReportUnknownElements(NodeId* application);

// True when the application holds at least one element of a known type (a
// module, a form, a timer, ...): an application without one has nothing that
// could ever run or end it.
bool HasSomethingToRun(NodeId* application);
