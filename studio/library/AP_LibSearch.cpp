// The Library panel's search (see the header).
#include "studio/library/AP_LibSearch.h"

#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"

#include <set>

// Lists the identifiers of the script library and finds those whose own name contains a typed
// text. Collect walks each root and feeds AddSearchEntry, and Prepare sorts the result into
// m_entries. Run filters that list, or the previous hits when the text merely grew, and StatusText
// words the outcome from the same m_hits and m_text. Prepare has to come before Run, which
// otherwise scans an empty list. The naming helpers above the class code serve the panel's pages
// as well.
bool IsLibraryRootName(const String& name) {
  for (const char16_t* root : {u"js", u"app", u"global", u"runtime", u"Application"})
    if (name.EqualsNoCase(root))
      return true;
  return false;
}

String GetLibraryDisplayName(IdentifierTI* identifier) {
  String name = identifier->GetName();
  for (TypeNamespace* owner = identifier->GetOwner(); owner; owner = owner->GetOwner()) {
    const String ownerName = owner->GetName();
    // An unnamed owner adds no part, but the walk goes on to its own owner; a reserved root name
    // is what ends it early. Open in File below app thus becomes "File.Open".
    if (ownerName.IsEmpty())
      continue;
    if (IsLibraryRootName(ownerName))
      break;
    name = ownerName + u"." + name;
  }
  return name;
}

Ref<IdentifierTI> FindLibraryIdentifier(const String& name, int32_t kind) {
  if (name.IsEmpty())
    return nullptr;
  if (Ref<IdentifierTI> found = FindTypeInfo(nullptr, name, kind, true))
    return found;
  return FindTypeInfo(nullptr, name, kind, false);
}

Ref<IdentifierTI> ResolveInstance(IdentifierTI* identifier) {
  if (!identifier || identifier->GetKind() != IdentifierInstance)
    return Ref<IdentifierTI>(identifier);
  return FindLibraryIdentifier(static_cast<InstanceTI*>(identifier)->GetTarget(), IdentifierUnknown);
}

void AddSearchEntry(IdentifierTI* identifier, std::vector<LibraryEntry>& list) {
  list.push_back({Ref<IdentifierTI>(identifier), GetLibraryDisplayName(identifier), identifier->GetFullName(),
                  identifier->GetDescription()});
}

namespace {

// Walks one container; entered holds the containers already walked, so an
// instance that leads back to an enclosing namespace ends the walk there.
void Collect(TypeNamespace* ns, std::vector<LibraryEntry>& list, std::set<TypeNamespace*>& entered) {
  if (!entered.insert(ns).second)
    return;
  const int32_t count = ns->GetMemberCount();
  for (int32_t i = 0; i < count; ++i) {
    Ref<IdentifierTI> member = ns->GetMember(i);
    if (!member || member->IsHidden())
      continue;
    AddSearchEntry(member.Get(), list);
    if (member->GetKind() == IdentifierInstance) {
      member = ResolveInstance(member.Get());
      // An instance that resolves to nothing keeps the entry just made under its own name.
      if (!member)
        continue;
      AddSearchEntry(member.Get(), list);
    }
    if (member->IsKindOf(u"TypeNamespace"))
      Collect(static_cast<TypeNamespace*>(member.Get()), list, entered);
  }
}

}  // namespace

void CollectSearchEntries(TypeNamespace* ns, std::vector<LibraryEntry>& list) {
  std::set<TypeNamespace*> entered;
  Collect(ns, list, entered);
}

LibrarySearch::LibrarySearch() : m_hits(std::make_shared<const std::vector<LibraryEntry>>()) {}
LibrarySearch::~LibrarySearch() = default;

void LibrarySearch::Prepare(const std::vector<Ref<TypeNamespace>>& roots, bool rebuild) {
  if (m_prepared && !rebuild)
    return;
  std::vector<LibraryEntry> list;
  for (const Ref<TypeNamespace>& root : roots)
    if (root)
      CollectSearchEntries(root.Get(), list);
  SortLibraryItems<LibraryEntry>(list, [](const LibraryEntry& e) { return e.fullName; });
  m_entries.swap(list);
  m_prepared = true;
}

const std::vector<LibraryEntry>& LibrarySearch::Run(const String& text) {
  auto hits = std::make_shared<std::vector<LibraryEntry>>();
  m_text = text;
  m_scanned = 0;
  if (!text.IsEmpty()) {
    // A name containing the longer text also contains its beginning, so the earlier hits hold
    // every possible match. After "fil", typing "file" scans just the hits of "fil"; shortening
    // the text goes back to m_entries.
    const bool refine = m_previousHits && !m_previousQuery.IsEmpty() && text.Length() >= m_previousQuery.Length() &&
                        text.Left(m_previousQuery.Length()).EqualsNoCase(m_previousQuery);
    const std::vector<LibraryEntry>& source = refine ? *m_previousHits : m_entries;
    for (const LibraryEntry& entry : source) {
      // The test is for more than the limit, so the scan ends holding 101 hits, which is how
      // StatusText knows to say "More than 100".
      if (int32_t(hits->size()) > kLibraryHitLimit)
        break;
      ++m_scanned;
      // The hit is the entry as listed (the same identifier, names and
      // description AddSearchEntry would give it).
      if (entry.identifier->GetName().FindNoCase(text.GetWChars()))
        hits->push_back(entry);
    }
  }
  m_hits = hits;
  if (int32_t(hits->size()) > kLibraryHitLimit) {
    // A cut-off list lacks the matches further down, so it must not be refined. The empty query
    // makes the next Run start from m_entries again.
    m_previousQuery = String();
  } else {
    m_previousHits = m_hits;
    m_previousQuery = text;
  }
  return *m_hits;
}

String LibrarySearch::StatusText() const {
  String status;
  const int32_t count = int32_t(m_hits->size());
  if (count == 1)
    status.Format(u"1 hit \"%s\".", m_text.GetWChars());
  else if (count > kLibraryHitLimit)
    status.Format(u"More than %d hits for \"%s\", please refine your search.", kLibraryHitLimit, m_text.GetWChars());
  else if (count > 1)
    status.Format(u"%d hits for \"%s\".", count, m_text.GetWChars());
  return status;
}
