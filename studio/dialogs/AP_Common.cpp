#include "studio/dialogs/AP_Common.h"

#include <sys/stat.h>

#include <climits>
#include <string>

#include "platform/deploy/Locator.h"
#include "platform/registry/Registry.h"
#include "platform/shell/ShellRun.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/AP_Studio.h"

int32_t RoundToMultiple(int32_t value, int32_t step) {
  if (step <= 0)
    return value;
  int64_t half = step / 2;
  int64_t v = value;
  int64_t q = v >= 0 ? (v + half) / step : -((-v + half) / step);
  // Near the ends of the range the nearest multiple may not fit: the one
  // towards zero does.
  if (q * step > INT32_MAX)
    --q;
  if (q * step < INT32_MIN)
    ++q;
  return int32_t(q * step);
}

void SnapToGrid(int32_t& x, int32_t& y, int32_t gridX, int32_t gridY) {
  x = RoundToMultiple(x, gridX);
  y = RoundToMultiple(y, gridY);
}

Ref<NodeId> NodeIdFromGuidText(const String& text) {
  if (text.IsEmpty())
    return nullptr;
  NodeGuid id;
  id.Parse(text);
  if (id.IsNull())
    return nullptr;
  return Repository::FindById(id);
}

Ref<NodeId> FindStudioDocument() { return NodeIdFromGuidText(u"E8847A88922C491A9BF44BF7FA12C987"); }

String GuidTextOf(NodeId* node) {
  if (!node || node->GetGuid().IsNull())
    return String();
  return node->GetGuid().ToString();
}

String MakeSafeIdentifier(const String& name) {
  String out = name;
  for (const char16_t* u = u" `!.[]\"\\/-:*?<>|"; *u; ++u)
    out.ReplaceChar(*u, u'_');
  return out;
}

String MakeRelativePath(const String& path, const String& folder) {
  if (folder.IsEmpty())
    return path;
  String prefix = folder;
  if (prefix.GetWChars()[prefix.Length() - 1] != u'/')
    prefix += u'/';
  if (path.Length() > prefix.Length() && path.Left(prefix.Length()) == prefix)
    return path.Mid(prefix.Length());
  return path;
}

bool OpenInShell(const String& target) {
  if (target.IsEmpty())
    return false;
  return plat::ShellOpen(target.ToUtf8().GetChars(), std::string(), std::string()) == 0;
}

namespace {

// A text setting of the product key; empty when it is missing.
String ProductSetting(const char16_t* name) {
  plat::reg::Key* key = nullptr;
  if (plat::reg::OpenKey(plat::reg::Root::LocalMachine, plat::deploy::kProductKey, false, &key) != 0)
    return String();
  std::string text;
  int result = plat::reg::GetText(key, name, &text);
  plat::reg::CloseKey(key);
  return result == 0 ? String::FromUtf8(text.c_str(), int(text.size())) : String();
}

// Opens the page the product's setting names, else the page shipped in
// the install folder (relative to it; empty: none is shipped). A page that
// is not known or cannot be handed to the opener is said in the error box,
// so that the command never does nothing.
bool OpenPage(const char16_t* setting, const char16_t* what, const char* shipped) {
  String address = ProductSetting(setting);
  if (address.IsEmpty() && *shipped) {
    std::string path = plat::deploy::GetInstallFolder() + "/" + shipped;
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      address = String::FromUtf8(path.c_str(), int(path.size()));
  }
  if (address.IsEmpty()) {
    studio::ShowError(String(u"No address is set for ") + what + u".\nSet \"" + setting +
              u"\" in the product's settings and try again.");
    return false;
  }
  if (OpenInShell(address))
    return true;
  studio::ShowError(String(u"Unable to open ") + what + u":\n" + address +
            u"\nNo program to open it was found (xdg-open).");
  return false;
}

}  // namespace

bool OpenProductWebSite() { return OpenPage(u"WebSite", u"the product web site", ""); }
bool OpenIntroTutorialPage() {
  return OpenPage(u"IntroTutorial", u"the introduction tutorial", "Help/introduction.html");
}
bool OpenDevicesPage() { return OpenPage(u"DevicesPage", u"the list of supported devices", ""); }
