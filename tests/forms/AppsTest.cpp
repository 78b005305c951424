// Forms as applications see them: documents of apps/ run by the morvane
// program on a headless display; what the scripts print, the exit code and
// the settings file (read with sqlite3) are compared.
#include <gtest/gtest.h>

#include "X11App.h"

#include "Shell.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

using formtest::Slurp;

class FormApps : public testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mrv_form_apps_XXXXXX";
    m_home = mkdtemp(tmpl);
    ASSERT_EQ(testshell::System(("mkdir -m 700 '" + m_home + "/run' '" + m_home + "/config'").c_str()), 0);
  }
  void TearDown() override { testshell::System(("rm -rf '" + m_home + "'").c_str()); }
  Outcome Run(const std::string& doc, const std::string& args = "") {
    std::string command = "cd '" MORVANE_FORM_APPS "' && XDG_RUNTIME_DIR='" + m_home + "/run' XDG_CONFIG_HOME='" +
                          m_home + "/config' MORVANE_DISPLAY=headless timeout -s KILL 120 " MORVANE_LOADER " _file=" +
                          doc + " " + args + " >'" + m_home + "/out' 2>'" + m_home + "/err' </dev/null";
    int status = testshell::System(command.c_str());
    Outcome r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(m_home + "/out");
    r.err = Slurp(m_home + "/err");
    return r;
  }
  std::string Sql(const std::string& file, const std::string& sql) {
    return uitest::XServer::Output("sqlite3 '" + file + "' \"" + sql + "\" 2>&1");
  }
  std::string m_home;
};

}  // namespace

TEST_F(FormApps, TheDefaultFormOpensClosesWithVetoAndEndsTheApplication) {
  Outcome r = Run("lifecycle.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Init true false\n"
            "PageChanged one\n"
            "Open false one true\n"
            "AfterOpen true true\n"
            "pages true false true\n"
            "PageChanged two\n"
            "pages false true true\n"
            "members Desktop 0 normal true false\n"
            "bkColor none default\n"
            "bkColor \n"
            "visible true\n"
            "caption Pane Pane\n"
            "Close false 1\n"
            "Close false 2\n"
            "Term\n");
}

TEST_F(FormApps, ADeferredExitClosesEveryFormOnePerPass) {
  Outcome r = Run("deferred.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "opened\nClose A true\nClose B true\nClose C true\nTerm\n");
}

TEST_F(FormApps, AVetoStopsADeferredExit) {
  Outcome r = Run("deferred.xml", "veto=1");
  EXPECT_EQ(r.code, 7) << r.err;
  EXPECT_EQ(r.out, "opened\nClose A true\nClose B true\nstill running false true true\nTerm\n");
}

TEST_F(FormApps, AFormClosedMaximisedKeepsItsModeAndRestoredBoundsForTheNextRun) {
  Outcome first = Run("persist.xml");
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.out, "state normal\n");
  std::string settings = m_home + "/config/morvane/Persist_settings.kvd";
  EXPECT_EQ(Sql(settings, "SELECT substr(name, 34), value FROM property WHERE name LIKE '%_winmode' OR name LIKE "
                          "'%\\w' ESCAPE '!' OR name LIKE '%\\h' ESCAPE '!' ORDER BY name;"),
            "_winmode|maximized\nh|200px\nw|300px\n");
  Outcome second = Run("persist.xml");
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(second.out, "state maximized\n");
  // A key text with an unknown key is refused with its reason.
  EXPECT_NE(second.err.find("Unable to find accelerator for: F13"), std::string::npos) << second.err;
}

TEST_F(FormApps, ADefaultFormThatCannotBeMadeEndsTheApplicationWithExitCodeOne) {
  Outcome r = Run("badform.xml");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Term\n");
  EXPECT_NE(r.err.find("Morvane Critical Error"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Application shutting down"), std::string::npos) << r.err;
}

// A default form bound to a query while the application names no default
// database opens unbound, and the user is told why.
TEST_F(FormApps, ADefaultFormWhoseQueryNeedsADefaultDatabaseSaysSoAndStaysOpen) {
  Outcome r = Run("nodefaultdb.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "open\n");
  const size_t box = r.err.find("NoDefaultDb Error:");
  ASSERT_NE(box, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("The default database was required but has not been set", box), std::string::npos) << r.err;
}

TEST_F(FormApps, ADeviceTargetWithoutADeviceEndsWithPlatformBadAndExitCodeOne) {
  Outcome r = Run("device.xml");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE((r.out + r.err).find("Invalid Application device specified; cannot continue."), std::string::npos)
      << r.err;
}

// A device application is shown in the emulator's frame form, which holds
// the emulator its forms open in; the frame form is the main form.
TEST_F(FormApps, ADeviceApplicationRunsInsideTheEmulatorFrameFormThatEndsItWhenClosed) {
  Outcome r = Run("emulated.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Init true\n"
            "frame Morvane PDA Simulator - Handheld true true SizeToFit true\n"
            "Close false\n"
            "Term\n");
}

// Scripts rename, remove and page elements of an open form: the form's name
// index follows every rename and removal, a page put shows or hides the
// element by the form's page filter, and opening fires one "Activate".
TEST_F(FormApps, RenamedRemovedAndPagedElementsAreFoundAndShownAsTheScriptLeftThem) {
  Outcome r = Run("elements.xml");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "activations 1\n"
            "renamed none renamed renamed\n"
            "moved none moved renamed\n"
            "removed none none other\n"
            "page one true\n"
            "page two false\n"
            "page one|two true\n"
            "page  true\n"
            "page TWO false\n"
            "page one true\n"
            "filter two true\n"
            "filter one false\n");
}
