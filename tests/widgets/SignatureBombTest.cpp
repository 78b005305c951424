// Stored signature values that declare more than a signature can hold, set
// into a pad by an application run headless by the morvane program: the
// texts come from sigbomb.py, written from the format's description.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "X11App.h"

#include "Shell.h"
namespace {

// A text of 1.4 MB whose data inflates to 2^30 bytes is refused by the size
// it declares, before anything is inflated (the error names the size and the
// signature's bound), and a text longer than any signature's is refused as
// corrupt; the pad keeps the value it had. A valid value still loads.
TEST(SignatureBomb, AValueDeclaringMoreThanASignatureHoldsIsRefusedBeforeDecoding) {
  char tmpl[] = "/tmp/mrv_sigbomb_XXXXXX";
  const std::string folder = mkdtemp(tmpl);
  ASSERT_EQ(testshell::System(("python3 '" MORVANE_FORM_APPS "/../sigbomb.py' '" + folder + "'").c_str()), 0);
  formtest::AppOutcome r = formtest::RunAppHeadless("sigbomb.xml folder='" + folder + "'");
  testshell::System(("rm -rf '" + folder + "'").c_str());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "good.txt loaded true\n"
            "bomb.txt DT_ERR_BUFF_TOO_BIG Data passed to buffer decompressor declares 1073741824 bytes; a signature "
            "holds at most 458757 kept 93\n"
            "long.txt DT_ERR_BUFF_CORRUPT Corrupt data passed to buffer decompressor kept 93\n")
      << r.err;
}

}  // namespace
