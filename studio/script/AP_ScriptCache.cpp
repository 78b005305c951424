/*
 * Holds the text of external script files in a map keyed by full path and tells the listeners on
 * an entry when its file changes on disk. A load, or the release of an entry's last user, rebuilds
 * the folder set and restarts a worker that waits on one notification per folder. The worker
 * touches no entry: it fires "DirChange", and ScriptChange then compares file stamps on the main
 * thread to find which entries are concerned. InitScriptCache must run first, since the map, the
 * listener and the worker all hang on the one object it makes.
 */
#include "studio/script/AP_ScriptCache.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "system/DT_Event.h"
#include "system/DT_Path.h"
#include "system/DT_SysFile.h"
#include "system/DT_TextFile.h"
#include "system/DT_Thread.h"
#include "studio/AP_Studio.h"

#include "platform/kernel/ChangeNotify.h"
#include "platform/kernel/Kernel.h"

namespace {

constexpr uint32_t kWatchStopMs = 5000;

// What tells one version of a file from another.
struct FileStamp {
  int64_t writeNs = 0;
  uint64_t size = 0;
  uint64_t index = 0;
  bool operator==(const FileStamp&) const = default;
};

// The path equals the entry's key in the map. Loading does not raise useCount, only
// ScriptCacheAddUser does, and an entry that never had a user stays until TermScriptCache.
struct ScriptFileEntry {
  EventSource events;
  String path;
  String text;
  // All zero until a load, a save or a folder change takes a stamp of the file.
  FileStamp stamp;
  bool modified = false;
  int32_t useCount = 0;
};

// Keys compare unit by unit: paths are case-sensitive.
struct ExactLess {
  bool operator()(const String& a, const String& b) const {
    return std::u16string_view(a.GetWChars(), size_t(a.Length())) <
           std::u16string_view(b.GetWChars(), size_t(b.Length()));
  }
};

// Lookups by path go through here, so different spellings of one path reach the same entry. A
// finished key may go through again unchanged.
String Key(const String& path) { return Path::GetFullPath(Path(path)).GetString(); }

// "/a/b.js" has its last slash at 2 and gives "/a"; for "/b.js" the slash is at 0 and the root
// itself is the answer.
String FolderOf(const String& key) {
  int slash = -1;
  key.ReverseFind(u"/", key.Length() - 1, &slash);
  return slash <= 0 ? String(u"/") : key.Left(slash);
}

// Opens the file for reading and takes its stamp; false with the status set.
bool ReadStamp(const String& path, FileStamp& stamp) {
  Ref<SysFile> file = new SysFile();
  if (!file->Open(path, SYSFILE_READ))
    return false;
  stamp.writeNs = file->GetWriteTimeNs();
  stamp.size = file->GetSize64();
  stamp.index = file->GetFileIndex();
  // The getters above return values, not success, so a failure in one of them can show only in the
  // status.
  return Status::IsOK();
}

// The folder watcher: element 0 of the wait list is the stop event, element
// i > 0 the change notification of folder i. A folder that disappears is
// announced once and then left out; the others go on being watched.
class ScriptWatch : public Thread {
  DT_OBJECT(ScriptWatch, Thread)

public:
  ~ScriptWatch() override {
    // The worker waits on the handles, so it has to be stopped before they are closed.
    Stop(kWatchStopMs);
    CloseHandles();
  }
  EventSource& Events() { return m_events; }

  // Stops the worker and watches the folders given (those that exist).
  void Restart(const std::vector<String>& folders) {
    // Run reads the handle and folder lists without a lock. They may change only while the worker
    // is stopped, and it starts again only once both are filled.
    Stop(kWatchStopMs);
    CloseHandles();
    for (const String& folder : folders) {
      plat::ChangeNotification* handle = plat::FindFirstChangeNotification(
          folder.ToUtf8().GetChars(), false, plat::kChangeFileName | plat::kChangeLastWrite);
      if (!handle)
        continue;  // gone already: not watched
      // Both lists grow together, because Run uses one index for the handle and its folder.
      m_handles.push_back(handle);
      m_folders.push_back(folder);
    }
    if (!m_handles.empty())
      Start();
  }

protected:
  void Run(Ref<SysEvent> stopEvent) override {
    std::vector<size_t> live;  // indexes into the handle and folder lists
    for (size_t i = 0; i < m_handles.size(); ++i)
      live.push_back(i);
    std::vector<plat::WaitItem> items;
    while (!live.empty()) {
      // Built anew each turn, since live may have shrunk. The stop event comes first, so index 0
      // means stop.
      items.assign(1, plat::WaitItem{stopEvent->GetHandle(), nullptr});
      for (size_t i : live)
        items.push_back(plat::WaitItem{m_handles[i]->Fd(), nullptr});
      size_t index = 0;
      plat::WaitResult result = plat::WaitMany(items.data(), items.size(), false, plat::Infinite, &index);
      if (result == plat::WaitSignalled && index == 0)
        return;
      if (result != plat::WaitSignalled) {
        // A failed wait: only handles that failed leave; with none of them
        // to blame, the wait itself is broken and the worker ends.
        size_t before = live.size();
        std::erase_if(live, [this](size_t i) { return m_handles[i]->Failed(); });
        if (live.size() == before)
          return;
        continue;
      }
      // The wait list is one longer than live. With folders 0 and 2 live, the items are stop, 0,
      // 2, and a signal at index 2 means live[1], folder 2.
      size_t which = live[index - 1];
      // Re-armed before the change is told: a change made once the main
      // thread has acted on this one signals the handle again, where a
      // drain after telling could swallow it.
      bool rearmed = plat::FindNextChangeNotification(m_handles[which]);
      Var args;
      args[u"path"].SetString(m_folders[which]);
      m_events.FireEvent(String(u"DirChange"), std::move(args), 0);
      if (!rearmed)
        std::erase(live, which);  // the folder is gone; its last change was told
    }
  }

private:
  // Clears the lists as well, so a second call, as from the destructor after a restart, closes no
  // handle twice.
  void CloseHandles() {
    for (plat::ChangeNotification* handle : m_handles)
      plat::FindCloseChangeNotification(handle);
    m_handles.clear();
    m_folders.clear();
  }

  EventSource m_events;
  std::vector<plat::ChangeNotification*> m_handles;
  std::vector<String> m_folders;
};

// Receives the watcher's "DirChange" on the main thread.
class ScriptChange : public Object, public EventListener {
  DT_OBJECT(ScriptChange, Object)

public:
  ~ScriptChange() override { DetachAll(); }
  void OnEvent(EventRecord& record) override;
};

// The entries are used without a lock, on the main thread only. The folder set is read and written
// under folderLock, and the watcher gets a copy of it.
struct ScriptCache {
  std::map<String, std::unique_ptr<ScriptFileEntry>, ExactLess> entries;
  std::mutex folderLock;
  std::set<String, ExactLess> folders;
  Ref<ScriptChange> change;
  Ref<ScriptWatch> watch;
};

// Null before InitScriptCache and after TermScriptCache, which is why callers test it.
std::unique_ptr<ScriptCache>& Cache() {
  static std::unique_ptr<ScriptCache> cache;
  return cache;
}

ScriptFileEntry* Find(const String& path) {
  auto& cache = Cache();
  if (!cache)
    return nullptr;
  auto it = cache->entries.find(Key(path));
  return it == cache->entries.end() ? nullptr : it->second.get();
}

// A new entry has no text, stamp or user, and its folder is not watched until the next rebuild of
// the folder set.
ScriptFileEntry* FindOrCreate(const String& path) {
  auto& cache = Cache();
  if (!cache)
    return nullptr;
  String key = Key(path);
  std::unique_ptr<ScriptFileEntry>& slot = cache->entries[key];
  if (!slot) {
    slot = std::make_unique<ScriptFileEntry>();
    slot->path = key;
  }
  return slot.get();
}

// The folder set follows the entries; the watcher restarts on it.
void RebuildFoldersAndRestart() {
  // The cache must exist here; this is not tested. The set drops duplicates, so several files of
  // one folder share one notification.
  ScriptCache& cache = *Cache();
  std::vector<String> folders;
  {
    std::lock_guard<std::mutex> lock(cache.folderLock);
    cache.folders.clear();
    for (const auto& [key, entry] : cache.entries)
      cache.folders.insert(FolderOf(key));
    folders.assign(cache.folders.begin(), cache.folders.end());
  }
  // Called after the lock is released, because Restart may wait for the worker to stop.
  cache.watch->Restart(folders);
}

void ScriptChange::OnEvent(EventRecord& record) {
  if (!record.GetName().EqualsNoCase(u"DirChange") || !Cache())
    return;
  String folder = record.GetArgs().GetElementString(u"path", u"");
  // Keys first: an editor told of a change may release its entry meanwhile.
  std::vector<String> keys;
  for (const auto& [key, entry] : Cache()->entries)
    if (FolderOf(key) == folder)
      keys.push_back(key);
  for (const String& key : keys) {
    ScriptFileEntry* entry = Find(key);
    if (!entry)
      continue;
    if (!SysFile::Exists(key)) {
      // The mark makes the next save write the file again, since ScriptCacheSave passes over
      // unmodified entries.
      entry->modified = true;
      entry->events.FireEvent(String(u"Changed"), Var(), 0, true);
      continue;
    }
    FileStamp stamp;
    if (!ReadStamp(key, stamp)) {
      studio::ShowStatusError();
      return;
    }
    // A notification names only the folder, so the stamp singles out the files that changed. An
    // own save has stored its stamp already and ends here.
    if (stamp == entry->stamp)
      continue;
    // Noted before the editors or the user are told, so a change answered with No is not asked
    // about again.
    entry->stamp = stamp;
    if (!entry->modified) {
      entry->events.FireEvent(String(u"ScriptRefresh"), Var(), 0);
      continue;
    }
    String text = String(u"Morvane has detected that the following file has been modified by an external "
                         u"application:\n") +
                  entry->path + String(u"\n\nDo you wish to reload this file and lose your changes?");
    // The entry is looked up again after the answer, because it may have been released while the
    // box was open.
    if (PlatformMessageBox(text, String(u"Morvane Warning"), MbkWarning, MbkYesNo) == MbaYes)
      if (ScriptFileEntry* still = Find(key))
        still->events.FireEvent(String(u"ScriptReload"), Var(), 0);
  }
}

}  // namespace

void InitScriptCache() {
  auto& cache = Cache();
  cache = std::make_unique<ScriptCache>();
  cache->change = new ScriptChange();
  cache->watch = new ScriptWatch();
  // The listener is attached before the first load starts the worker, so no change is told to
  // nobody.
  cache->watch->Events().AddListener(cache->change.Get(), String(), false);
}

void TermScriptCache() {
  auto& cache = Cache();
  if (!cache)
    return;
  cache->watch = nullptr;  // stops the worker and closes the notifications
  cache->entries.clear();
  {
    std::lock_guard<std::mutex> lock(cache->folderLock);
    cache->folders.clear();
  }
  // Let go only after the watcher, whose events it receives.
  cache->change = nullptr;
  cache.reset();
}

bool ScriptCacheExists() { return Cache() != nullptr; }

bool ScriptCacheLoad(const String& path, EventListener* listener, bool skipRead) {
  if (!Cache())
    return false;
  String key = Key(path);
  String text;
  // Text and stamp are both read before the entry is made, so a failed load leaves no new entry
  // behind.
  if (!skipRead && !LoadFileAsTextChecked(key, text))
    return false;
  FileStamp stamp;
  if (!ReadStamp(key, stamp))
    return false;
  ScriptFileEntry* entry = FindOrCreate(key);
  entry->stamp = stamp;
  entry->path = key;
  entry->text = text;
  if (listener)
    entry->events.AddListener(listener, String(), false);
  RebuildFoldersAndRestart();
  return true;
}

void ScriptCacheAddUser(const String& path) {
  if (ScriptFileEntry* entry = FindOrCreate(path))
    ++entry->useCount;
}

void ScriptCacheReleaseUser(const String& path) {
  ScriptFileEntry* entry = Find(path);
  if (!entry || entry->useCount <= 0)
    return;
  // With two users the first release leaves 1 and the entry stays; the second leaves 0 and erases
  // it, so the pointer must not be used after that.
  if (--entry->useCount > 0)
    return;
  Cache()->entries.erase(Key(path));
  RebuildFoldersAndRestart();
}

bool ScriptCacheContains(const String& path) { return Find(path) != nullptr; }

String ScriptCacheGetText(const String& path) {
  ScriptFileEntry* entry = FindOrCreate(path);
  return entry ? entry->text : String();
}

// Without `mark` an earlier modified mark stays as it is.
void ScriptCacheSetText(const String& path, const String& text, bool mark) {
  ScriptFileEntry* entry = FindOrCreate(path);
  if (!entry || entry->text == text)
    return;
  entry->text = text;
  if (mark)
    entry->modified = true;
}

// Sets the mark without firing "Changed"; only ScriptCacheMarkModified and a vanished file do
// that.
void ScriptCacheAppend(const String& path, const String& text) {
  ScriptFileEntry* entry = Find(path);
  if (!entry || text.IsEmpty())
    return;
  entry->text += text;
  entry->modified = true;
}

bool ScriptCacheSave(const String& path) {
  ScriptFileEntry* entry = Find(path);
  if (!entry || !entry->modified)
    return true;
  if (!SaveTextAsFile(entry->path, entry->text))
    return false;
  FileStamp stamp;
  // If the stamp cannot be read the mark stays, so the next save writes the text again.
  if (!ReadStamp(entry->path, stamp))
    return false;
  entry->stamp = stamp;
  entry->modified = false;
  return true;
}

int32_t ScriptCacheFind(const String& path, const String& pattern, int32_t start, uint32_t flags) {
  ScriptFileEntry* entry = Find(path);
  if (!entry)
    return -1;
  const String& text = entry->text;
  int32_t length = text.Length(), count = pattern.Length();
  if (count == 0 || length == 0 || start < 0 || start > length)
    return -1;
  bool matchCase = flags & kScriptFindMatchCase;
  // Reads count units from `at`, so at + count must not pass the text's length; both loops below
  // keep to that.
  auto matchesAt = [&](int32_t at) {
    const char16_t* here = text.GetWChars() + at;
    return matchCase ? std::u16string_view(here, size_t(count)) ==
                           std::u16string_view(pattern.GetWChars(), size_t(count))
                     : CompareNoCase(here, pattern.GetWChars(), count) == 0;
  };
  if (flags & kScriptFindBackwards) {
    // The match must end at or before start: with start 10 and a pattern of 3 the first place
    // tried is 7. A pattern longer than start leaves a negative index and no match.
    for (int32_t at = std::min(start, length) - count; at >= 0; --at)
      if (matchesAt(at))
        return at;
    return -1;
  }
  for (int32_t at = start; at + count <= length; ++at)
    if (matchesAt(at))
      return at;
  return -1;
}

void ScriptCacheMarkModified(const String& path) {
  ScriptFileEntry* entry = Find(path);
  if (!entry || entry->modified)
    return;
  // Set before the event is fired: a listener that calls back here finds the mark and returns,
  // which ends the round.
  entry->modified = true;
  entry->events.FireEvent(String(u"Changed"), Var(), 0, true);
}

bool ScriptCacheIsModified(const String& path) {
  ScriptFileEntry* entry = Find(path);
  return entry && entry->modified;
}
