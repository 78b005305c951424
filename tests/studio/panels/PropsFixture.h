// The ground of the property and page panel tests: the headless display with
// the forms layer, the type library in its tree form (as the studio reads
// it), a copy of greet.mvx opened in a studio controller of the test's own
// (so every node has its handler), a group holding the panel's elements, and
// message boxes recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormFixture.h"
#include "core/DT_List.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeId.h"
#include "studio/app/AP_App.h"

class FiltersPanel;
class PropPanel;

namespace propstest {

using formtest::Utf8;

extern std::vector<std::string> boxes;

class PropsTest : public formtest::FormsTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A property panel on a group like the main form's, open on the screen.
  Ref<PropPanel> MakePropPanel();
  // A page filters panel the same way.
  Ref<FiltersPanel> MakeFiltersPanel();
  Element* Group() const { return m_group.Get(); }
  Ref<NodeId> Named(const char16_t* name);
  Ref<List<String>> Selection(std::initializer_list<const char16_t*> names);
  std::string Attr(const char16_t* node, const char16_t* name);
  bool Has(const char16_t* node, const char16_t* name);
  void Attr(const char16_t* node, const char16_t* name, const char16_t* value);
  // What a click on a grid cell reports (the grid's "CellClicked"), handed
  // to the listeners.
  static void ReportCellClick(Element* grid, int32_t row, int32_t col, bool inLink);
  // Writes the application to a file of its own and reads that back into
  // `reloaded`; false when either fails.
  bool SaveAndReload();
  // An attribute of the named element of `reloaded`, "<none>" when absent.
  std::string Saved(const char16_t* element, const char16_t* name);

  std::string folder;
  Ref<NodeId> root;
  Ref<Document> reloaded;
  Ref<StudioApp> studio;

private:
  Ref<CommonForm> m_form;
  Ref<Element> m_group;
};

}  // namespace propstest
