// The Library panel's search: an entry per identifier of the script library
// (instances also give the type they stand for), sorted once by qualified
// name, and a search by part of the name that refines its last result while
// the user types on and stops once it holds more than 100 hits.
//
// Also the naming rules the panel's pages share: the reserved owner names,
// the dotted display name, the instance resolution and the sorting rule.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class IdentifierTI;
class TypeNamespace;

// One line of the search lists.
struct LibraryEntry {
  Ref<IdentifierTI> identifier;
  String displayName;
  String fullName;
  String description;
};

// More hits than this stop a search (so it shows one more).
constexpr int32_t kLibraryHitLimit = 100;

// "js", "app", "global", "runtime" and "Application", ignoring case.
bool IsLibraryRootName(const String& name);
// The name with its owners joined by "." up to a reserved or unnamed owner.
String GetLibraryDisplayName(IdentifierTI* identifier);
// An instance's target type (null when it names none); any other identifier
// itself.
Ref<IdentifierTI> ResolveInstance(IdentifierTI* identifier);
// The identifier of a topic or type name (qualified, then as written), of
// the kind (0 for any); null when none.
Ref<IdentifierTI> FindLibraryIdentifier(const String& name, int32_t kind);

// The sorting rule of the panel's lists: ascending by key without regard to
// case, then the items whose key repeated an earlier one, in gathered order.
template <typename T>
void SortLibraryItems(std::vector<T>& items, const std::function<String(const T&)>& key);

void AddSearchEntry(IdentifierTI* identifier, std::vector<LibraryEntry>& list);
// Every identifier below the namespace that is not hidden, entering
// namespaces, interfaces and instances' targets (each container once).
void CollectSearchEntries(TypeNamespace* ns, std::vector<LibraryEntry>& list);

// The search state: the entry list, the previous hits and query.
class LibrarySearch {
public:
  LibrarySearch();
  ~LibrarySearch();
  // Builds the entry list from the roots (when rebuild is set or there is
  // none yet).
  void Prepare(const std::vector<Ref<TypeNamespace>>& roots, bool rebuild);
  // Runs a search: the hits (at most 101), refined from the previous hits
  // when the text extends the previous query.
  const std::vector<LibraryEntry>& Run(const String& text);
  // The status line for the last search; empty when it had no hit.
  String StatusText() const;
  const std::vector<LibraryEntry>& Entries() const { return m_entries; }
  const std::vector<LibraryEntry>& Hits() const { return *m_hits; }
  // How many entries the last search looked at.
  size_t LastScanned() const { return m_scanned; }

private:
  bool m_prepared = false;
  std::vector<LibraryEntry> m_entries;
  // The hits are shared with the previous hits once they become those.
  std::shared_ptr<const std::vector<LibraryEntry>> m_previousHits;
  std::shared_ptr<const std::vector<LibraryEntry>> m_hits;
  String m_previousQuery;
  String m_text;
  size_t m_scanned = 0;
};

// --- Template definition ---------------------------------------------------

template <typename T>
void SortLibraryItems(std::vector<T>& items, const std::function<String(const T&)>& key) {
  struct NoCase {
    bool operator()(const String& a, const String& b) const { return a.CompareNoCase(b) < 0; }
  };
  // The first item of each key in a map; the repeats keep gathered order.
  std::map<String, size_t, NoCase> firsts;
  std::vector<size_t> repeats;
  for (size_t i = 0; i < items.size(); ++i)
    if (!firsts.emplace(key(items[i]), i).second)
      repeats.push_back(i);
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& entry : firsts)
    sorted.push_back(std::move(items[entry.second]));
  for (size_t i : repeats)
    sorted.push_back(std::move(items[i]));
  items.swap(sorted);
}
