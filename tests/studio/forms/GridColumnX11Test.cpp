// A bound grid's column picked as a user picks it: the grid clicked on the
// form's design page, its column then clicked in the project tree. The page
// stays the form's design page and the property sheet shows the column's
// properties; neither goes blank.
#include <gtest/gtest.h>

#include <string>

#include "StudioSession.h"

namespace {

using studiotest::ReadAll;

class GridColumn : public studiotest::UserSession {
protected:
  GridColumn() : UserSession("gridcolumn") {}
  void SetUp() override { Open(MORVANE_ROOT_DIR "/examples/orders/orders.xml", "orders.mvx"); }
};

TEST_F(GridColumn, APickedColumnKeepsTheFormsPageAndShowsItsProperties) {
  if (IsSkipped())
    return;
  studio = SpawnStudio({MORVANE_STUDIO, document});
  ASSERT_GT(studio.pid, 0);
  ASSERT_TRUE(Click("frmMain", "tvDoc[frmOrders \"Orders\"]")) << ReadAll(rects);
  ASSERT_FALSE(Await("frmOrders", "grid").Empty()) << ReadAll(rects);
  ASSERT_TRUE(Expand("tvDoc[frmOrders \"Orders\"]", 1)) << ReadAll(rects);
  ASSERT_TRUE(Expand("tvDoc[grid]", 2)) << ReadAll(rects);
  const std::string column = "tvDoc[colCustomer \"Customer\"]";
  ASSERT_TRUE(Click("frmMain", column)) << ReadAll(rects);
  // The column's path, the form still designed, and the sheet with the
  // column's own properties.
  EXPECT_FALSE(Await("frmMain", "\"colCustomer\"").Empty()) << ReadAll(rects);
  EXPECT_FALSE(Line("frmOrders", "grid").Empty()) << ReadAll(rects);
  EXPECT_FALSE(Line("frmMain", "grpFormPreview").Empty()) << ReadAll(rects);
  EXPECT_FALSE(Await("frmMain", "Properties[dataSource]").Empty()) << ReadAll(rects);
  EXPECT_FALSE(Line("frmMain", "Properties[showLink]").Empty()) << "not the column's properties:\n"
                                                                     << ReadAll(rects);
  EXPECT_FALSE(Line("frmMain", "grpPanelProperties").Empty()) << ReadAll(rects);
}

}  // namespace
