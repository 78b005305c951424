// The Library panel and the SOAP module generator, each against the plain
// work it is made of, in one run:
//  - a refining keystroke of the search (the hits of "invoke" narrowed to
//    "invokeM") against a case-insensitive substring scan of the same names:
//    goal at least 0.3x;
//  - building the index of the shipped library into the tree view against
//    inserting the same items into a tree view directly: goal at least 0.3x;
//  - generating the modules of 200 operations against reading that
//    description into the SOAP client's model: goal at least 0.5x.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "HiveBuild.h"
#include "comm/DT_Sock_SOAPClient.h"
#include "repository/DT_Node.h"
#include "studio/library/AP_LibSearch.h"
#include "studio/library/AP_LibraryPanel.h"
#include "studio/library/AP_SoapGen.h"
#include "system/DT_Event.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_HAL.h"
#include "widgets/DT_UI_TreeView_Win32.h"

#include "platform/ui/Display.h"

namespace {

// Brings up events, colours, the headless display and the type library on the first call, then
// hands out the same namespace. Benchmarks call it before their loops, so none of this is timed.
Ref<TypeNamespace> Start() {
  static Ref<TypeNamespace> global;
  if (global)
    return global;
  InitEvents();
  SetMainThreadId();
  InitColorSchemes();
  plat::OpenDisplayOfKind(plat::DisplayKind::Headless);
  SetUIHAL(Ref<HAL>(DT_NEW DesktopHAL()).Get());
  std::ifstream file(MORVANE_ROOT_DIR "/resources/typelib.xml", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  InitTypeInfoFromTree(ReadHiveXml(text.str(), "typelib.xml", &error));
  // Looked up only after the type library has been read in.
  global = Ref<TypeNamespace>(FindInterfaceTI(nullptr, u"runtime-global").Get());
  return global;
}

void BM_SearchRefiningKeystroke(benchmark::State& state) {
  LibrarySearch search;
  // Prepared once outside the loop, so the cost of gathering the entries is not part of the
  // keystroke.
  search.Prepare({Start()}, true);
  for (auto _ : state) {
    state.PauseTiming();
    // Puts the search back to the hits of the shorter word, off the clock. Without it the second
    // iteration would search for "invokeM" straight after "invokeM" and no longer measure the
    // narrowing.
    search.Run(u"invoke");
    state.ResumeTiming();
    benchmark::DoNotOptimize(search.Run(u"invokeM").size());
  }
}
BENCHMARK(BM_SearchRefiningKeystroke)->Unit(benchmark::kMicrosecond);

void BM_SubstringScanOfTheSameNames(benchmark::State& state) {
  LibrarySearch search;
  search.Prepare({Start()}, true);
  std::vector<String> names;
  // The names are copied out beforehand, so the loop scans plain strings and covers just the
  // entries that "invoke" hits, the set the keystroke starts from.
  for (const LibraryEntry& e : search.Run(u"invoke"))
    names.push_back(e.identifier->GetName());
  for (auto _ : state) {
    // The same pause as the keystroke's, so both carry its cost.
    state.PauseTiming();
    state.ResumeTiming();
    // Summing the results makes the outcome depend on each name, so the compiler cannot drop the
    // scan. The sum has no other use.
    size_t found = 0;
    for (const String& name : names)
      found += name.FindNoCase(u"invokeM");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_SubstringScanOfTheSameNames)->Unit(benchmark::kMicrosecond);

// A group holding the panel's pages, outside any form.
Ref<Element> PanelGroup() {
  // The group is made by its type name, so the caller runs Start first to have the type library
  // read. The unchecked cast below relies on that name denoting an element.
  Ref<Object> made = CreateInstanceByType(nullptr, u"ui-Group", Var(), nullptr);
  return Ref<Element>(static_cast<Element*>(made.Get()));
}

void BM_IndexBuild(benchmark::State& state) {
  Ref<TypeNamespace> global = Start();
  Ref<Element> group = PanelGroup();
  Ref<LibraryPanel> panel = DT_NEW LibraryPanel();
  // The namespaces are set before Init and before the first BuildIndex, which works from them.
  panel->SetTypeNamespaces({global});
  panel->Init(group.Get());
  for (auto _ : state)
    panel->BuildIndex(true);
  // Iterations times items per build, so that the rate reads as items per second: 3 iterations
  // over 100 items count as 300. The direct insertion uses the same formula, which makes the two
  // rates comparable.
  state.SetItemsProcessed(state.iterations() * int64_t(panel->IndexItems().size()));
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

void BM_TreeInsertOfTheSameItems(benchmark::State& state) {
  Ref<TypeNamespace> global = Start();
  Ref<LibraryPanel> panel = DT_NEW LibraryPanel();
  panel->SetTypeNamespaces({global});
  // This panel is never given a group through Init; it only serves to produce the list of items.
  panel->BuildIndex(true);
  const std::vector<LibraryPanel::IndexItem> items = panel->IndexItems();
  for (auto _ : state) {
    // A new tree for each iteration, so insertion starts from empty. Making and destroying the
    // tree is part of the measured time.
    Ref<TreeView> tree(DT_NEW TreeView());
    for (const auto& item : items) {
      // A fresh value per item, holding its link and description, so nothing carries over from the
      // item before.
      Var data;
      data[u"Link"].SetStringW(item.link);
      data[u"Desc"].SetStringW(item.description);
      // Items go in by list order and name their parent by key. An empty parent or icon is passed
      // as null instead of an empty string.
      tree->InsertItemNamed(item.parent.IsEmpty() ? nullptr : item.parent.GetWChars(), item.key.GetWChars(),
                            item.caption.GetWChars(), item.icon.IsEmpty() ? nullptr : item.icon.GetWChars(), nullptr,
                            data, nullptr, false, true);
    }
    benchmark::DoNotOptimize(tree->GetItemCount());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(items.size()));
}
BENCHMARK(BM_TreeInsertOfTheSameItems)->Unit(benchmark::kMillisecond);

// A description of 200 operations over a few structures.
const std::string& Description() {
  // Built on the first call; a non-empty text marks it as done. Callers take data() and size() in
  // separate calls, which works because both refer to this one unchanging string.
  static std::string text;
  if (!text.empty())
    return text;
  // Item refers to itself through "next" and Items is an unbounded list of Item, so the types
  // include a recursive one. All operations share the messages In and Out: more operations add
  // methods, not types.
  text =
      "<?xml version='1.0'?><definitions xmlns='http://schemas.xmlsoap.org/wsdl/' "
      "xmlns:soap='http://schemas.xmlsoap.org/wsdl/soap/' xmlns:xsd='http://www.w3.org/2001/XMLSchema' "
      "xmlns:tns='urn:b' targetNamespace='urn:b'><types><xsd:schema targetNamespace='urn:b'>"
      "<xsd:complexType name='Item'><xsd:sequence><xsd:element name='id' type='xsd:int'/>"
      "<xsd:element name='name' type='xsd:string'/><xsd:element name='when' type='xsd:dateTime'/>"
      "<xsd:element name='next' type='tns:Item'/></xsd:sequence></xsd:complexType>"
      "<xsd:complexType name='Items'><xsd:sequence><xsd:element name='i' type='tns:Item' maxOccurs='unbounded'/>"
      "</xsd:sequence></xsd:complexType></xsd:schema></types>"
      "<message name='In'><part name='id' type='xsd:int'/><part name='item' type='tns:Item'/>"
      "<part name='note' type='xsd:string'/></message><message name='Out'><part name='return' type='tns:Items'/>"
      "</message><portType name='P'>";
  // The binding section can only follow the closed portType, but it needs the same operations. It
  // is therefore collected in a string of its own and appended after the loop.
  std::string binding = "<binding name='B' type='tns:P'><soap:binding style='rpc' "
                        "transport='http://schemas.xmlsoap.org/soap/http'/>";
  for (int i = 0; i < 200; ++i) {
    // The name must be the same in both sections, as it ties the binding's operation to the
    // portType's. They run from Op0, with the action urn:b#Op0, to Op199.
    const std::string op = "Op" + std::to_string(i);
    text += "<operation name='" + op + "'><documentation>Operation " + std::to_string(i) +
            "</documentation><input message='tns:In'/><output message='tns:Out'/></operation>";
    binding += "<operation name='" + op + "'><soap:operation soapAction='urn:b#" + op + "'/></operation>";
  }
  text += "</portType>" + binding +
          "</binding><service name='Bench'><port name='P' binding='tns:B'><soap:address location='http://h/b'/>"
          "</port></service></definitions>";
  return text;
}

void BM_GenerateModulesOf200Operations(benchmark::State& state) {
  Ref<SOAPClient> model = DT_NEW SOAPClient();
  // Loaded before the loop, so reading the description is left to the other benchmark and only the
  // generating is timed.
  model->LoadWSDLText(Description().data(), Description().size());
  std::vector<SoapMethodChoice> methods;
  std::vector<String> names;
  // "Bench" has to match the service name written at the end of Description.
  model->GetMethodNames(u"Bench", names);
  for (const String& m : names)
    methods.push_back({u"Bench", m, true});
  // One target serves all iterations, so from the second on the generator meets what the one
  // before left there.
  Ref<Node> target = Node::Create(u"comm-SOAPClient");
  for (auto _ : state) {
    GenerateSoapModules(*model, methods, u"http://h/b?wsdl", u"soapBench", target.Get());
    benchmark::DoNotOptimize(target->FirstChild());
  }
}
BENCHMARK(BM_GenerateModulesOf200Operations)->Unit(benchmark::kMillisecond);

void BM_LoadTheDescriptionOf200Operations(benchmark::State& state) {
  for (auto _ : state) {
    // A new model each time, so every load starts from nothing. It reads the same bytes the
    // generator's model was loaded from.
    SOAPModel model;
    benchmark::DoNotOptimize(model.Load(Description().data(), Description().size()));
  }
}
BENCHMARK(BM_LoadTheDescriptionOf200Operations)->Unit(benchmark::kMillisecond);

}  // namespace
