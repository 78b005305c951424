// New applications from the studio's four built-in templates (desktop,
// console, device, service), and the dialog in which the device of a new
// device application is chosen (frmDevice).
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

#include <cstdint>
#include <string>
#include <vector>

class Element;
class EventRecord;
class Image;
class NodeId;

enum class AppTemplate { Desktop, Console, Device, Service };

// What a file was when it was read (its time and size), to tell whether
// something read from it still holds. Taken with one look at the file;
// false when the file cannot be looked at.
struct FileStamp {
  int64_t time = 0;
  uint64_t bytes = 0;
  bool Take(const std::string& file);
  bool operator==(const FileStamp&) const = default;
};

// A folder's regular files and subfolders, each list sorted by name. A
// folder is listed again only once it changed (its time moves whenever an
// entry comes, goes or is renamed); a listing taken within two seconds of
// the folder's last change is not kept, since a change in the same tick of
// the file system's clock would leave the time as it was.
struct FolderListing {
  std::vector<std::string> files, folders;
};
FolderListing ListFolder(const std::string& folder);

// The text of "<base>_description.txt" in the application file's folder;
// empty when there is none.
String ReadTemplateDescription(const String& applicationPath);
// Replaces that file with the text (UTF-8); false with the error in the
// status record.
bool WriteTemplateDescription(const String& applicationPath, const String& text);

// The picture beside an application or template file: the first file (by
// name) in its folder named after it with "_illustration." and any
// extension, loaded at its natural size; null when there is none or it
// cannot be read. folderFiles, when given, names the folder's files (a
// caller that has just listed the folder); else the folder is listed. A
// picture read before is answered again while its file keeps its time.
Ref<Image> FindTemplateIllustration(const String& path, const std::vector<std::string>* folderFiles = nullptr);

// The template's text. The device template holds the placeholders {mfr},
// {model}, {targ} and {guid}.
String GetTemplateText(AppTemplate which);
// The device template with its placeholders replaced.
String FillDeviceTemplate(const String& manufacturer, const String& model, const String& target,
                          const String& guid);

// The template's document added to the repository, its runtimeVersion the
// running build's; null with the status set when it cannot be made.
Ref<NodeId> AddTemplateApplication(const String& text);
// The template opened as a new application, marked modified, after which
// the developer is asked whether it will use a database. A template that
// cannot be made shows its error and opens nothing.
void NewApplicationFromTemplate(const String& text);
void NewDesktopApplication();
void NewConsoleApplication();
void NewServiceApplication();
// frmDevice, then the device template for the device chosen there (the
// settings NewDeviceAppMfr and NewDeviceAppModel, "HP" and "IPAQ5150" by
// default); nothing when the dialog is cancelled or the device is unknown.
void NewDeviceApplication();
// The device template for the device the settings name (as stored there),
// its target and identity; empty when no definition has that device.
String DeviceTemplateForChosenDevice();

// pbDevice: the device picker (desktop left out) over the dialog; a chosen
// device's manufacturer and model become the settings and are shown.
void ChooseDevice(Element* form);
// The handler of frmDevice's events.
void OnDeviceDialogEvent(EventRecord& event);
