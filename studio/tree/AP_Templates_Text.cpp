// The four templates of new applications, as the studio writes them: the
// root's attributes in the order the studio has always written them, and the
// elements a new application starts with.
#include "studio/tree/AP_Templates.h"

namespace {

// The raw string needs no escapes for the quotes inside it, and it ends only at the closing
// parenthesis followed by TEMPLATE and a quote. The XML declaration stands right after the opening
// delimiter because XML allows nothing before it, not even a line break. The root's defaultForm
// and the form's Name both say frmMain, so rename them together.
const char16_t kDesktop[] = uR"TEMPLATE(<?xml version="1.0"?>
<app-Application manufacturer="Microsoft" model="WINDESKTOP" requireCurrent="true" target="WIN32" deviceGUID="5BFEC0960ECC4dde972BF070A5131D59" version="1.0.0.0" runtimePolicy="Required" uiShading="true" defaultNamespace="A85F6E7763F343439DE6271106B5BEAE" Name="app1" multipleInstancePolicy="disallow" defaultForm="frmMain">
  <app-Deployment runtime="true" requireCurrent="true" Name="deplDeployment" output="{appDir}app.exe"/>
  <ui-Form size="Desktop" align="Center" style="standard" childAlign="Left" childDirection="Forward" childMargin="8" childPadding="3" Name="frmMain" canMaximize="true" canMinimize="true" caption="Application" persistState="true" isSizeable="true" isMain="true">
    <ui-Group edgeType="roundedsmallshaded" childPadding="3" width="100%" height="100%" Name="grp1">
      <ui-StaticText Width="100%" MultiLine="1" Caption="TO DO: Add your own elements to this form." Font=";;bold" Name="txt1"/>
    </ui-Group>
  </ui-Form>
</app-Application>
)TEMPLATE";

// There is no form and no defaultForm here: the starting content is a script module. Its script
// sits in CDATA, so quotes, ampersands and angle brackets can be written plainly, but the script
// must not contain the sequence that closes CDATA. The lines starting with two slashes are part of
// the string and reach the new application.
const char16_t kConsole[] = uR"TEMPLATE(<?xml version="1.0"?>
<app-Application manufacturer="Microsoft" model="WINDESKTOP" requireCurrent="true" target="WIN32" deviceGUID="5BFEC0960ECC4dde972BF070A5131D59" version="1.0.0.0" runtimePolicy="Required" uiShading="true" defaultNamespace="A85F6E7763F343439DE6271106B5BEAE" Name="app1" multipleInstancePolicy="disallow" RunMode="Console">
  <app-ScriptModule Name="modMain"><![CDATA[
// TO DO: Write your application's script here.

cout.printLine("Application has started!");

// A console application runs until shutdown is called: call it when your
// work is done, with the code the application ends with.
shutdown(0);
]]></app-ScriptModule>
  <app-Deployment runtime="true" requireCurrent="true" Name="deplDeployment" output="{appDir}app.exe"/>
</app-Application>
)TEMPLATE";

const char16_t kDevice[] = uR"TEMPLATE(<?xml version="1.0"?>
<app-Application manufacturer="{mfr}" model="{model}" requireCurrent="true" target="{targ}" deviceGUID="{guid}" version="1.0.0.0" runtimePolicy="Required" uiShading="true" defaultNamespace="A85F6E7763F343439DE6271106B5BEAE" Name="app1" multipleInstancePolicy="disallow" defaultForm="frmMain">
  <app-Deployment runtime="true" requireCurrent="true" Name="deplForDevice" device="true" output="{appDir}appPDA.exe"/>
  <app-Deployment runtime="true" requireCurrent="true" Name="deplForSimulator" output="{appDir}app.exe"/>
  <ui-Form size="FullWorkspace" align="Center" style="standard" childAlign="Left" childDirection="Forward" childMargin="8" childPadding="3" Name="frmMain" canMaximize="true" canMinimize="true" caption="Application" persistState="true" isMain="true">
    <ui-Group edgeType="roundedsmallshaded" childPadding="3" width="100%" height="100%" Name="grp1">
      <ui-StaticText Width="100%" MultiLine="1" Caption="TO DO: Add your own elements to this form." Font=";;bold" Name="txt1"/>
    </ui-Group>
  </ui-Form>
</app-Application>
)TEMPLATE";

// The script consists of comments alone. Its shutdown call is commented out, unlike the console
// template's, because a live one would end the service as soon as the script ran.
const char16_t kService[] = uR"TEMPLATE(<?xml version="1.0"?>
<app-Application manufacturer="Microsoft" model="WINDESKTOP" target="WIN32" deviceGUID="5BFEC0960ECC4dde972BF070A5131D59" version="1.0.0.0" runtimePolicy="Required" requireCurrent="true" uiShading="true" defaultNamespace="A85F6E7763F343439DE6271106B5BEAE" Name="app1" multipleInstancePolicy="disallow" runMode="service">
  <app-ScriptModule Name="modMain"><![CDATA[
// A service application. Its command-line switches:
//   _service_install    installs the application as a system service
//   _service_uninstall  uninstalls the service
//   _service_quiet      shows no message when either is done
// While you test it, set the application's run mode to Console, so that it
// runs in a terminal instead of as a service.

// TO DO: Write your service's script here.

// The service runs until it is stopped; to end it from the script, call:
// shutdown(0);
]]></app-ScriptModule>
  <app-Deployment runtime="true" requireCurrent="true" name="deplDeployment" output="{appDir}app.exe"/>
</app-Application>
)TEMPLATE";

}  // namespace

// Builds a new String from the chosen constant on each call and fills in nothing: the Device text
// still holds {model} and {guid}, and {appDir} stays in all four.
String GetTemplateText(AppTemplate which) {
  switch (which) {
    case AppTemplate::Desktop:
      return String(kDesktop);
    case AppTemplate::Console:
      return String(kConsole);
    case AppTemplate::Device:
      return String(kDevice);
    case AppTemplate::Service:
      return String(kService);
  }
  // Reached when the value matches no case, such as an enumerator added without one here. The
  // caller then gets an empty String; without this return, control would run off the end of the
  // function, which is undefined behaviour.
  return String();
}
