/*
 * Turns a folder's font files into a DirectWrite collection by way of a custom loader. The file
 * list is kept in one process-wide loader and its index goes to DirectWrite as the key;
 * DirectWrite hands the key back to obtain an enumerator, which makes a file reference for each
 * path. The loader is registered once, with the first factory passed in, so later calls have to
 * pass that same factory.
 */
#include "toolkit/windows/graphics/private_fonts.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>

namespace toolkit::windows {
namespace {

// Walks one list of font files for DirectWrite.
class FileEnumerator final : public IDWriteFontFileEnumerator {
 public:
  FileEnumerator(IDWriteFactory* factory, const std::vector<std::filesystem::path>* files)
      : factory_(factory), files_(files) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == __uuidof(IUnknown) || id == __uuidof(IDWriteFontFileEnumerator)) {
      *out = static_cast<IDWriteFontFileEnumerator*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is held in a local because the object may already be deleted when the value is
    // returned.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* hasCurrent) override {
    // Dropped first, so that past the last file GetCurrentFontFile fails instead of repeating that
    // file.
    current_.Reset();
    *hasCurrent = FALSE;
    // A file DirectWrite cannot open is passed over, not fatal for the others.
    while (next_ < files_->size()) {
      const std::wstring path = (*files_)[next_++].wstring();
      if (SUCCEEDED(factory_->CreateFontFileReference(path.c_str(), nullptr, &current_))) {
        *hasCurrent = TRUE;
        break;
      }
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentFontFile(IDWriteFontFile** file) override {
    if (!current_) {
      *file = nullptr;
      return E_FAIL;
    }
    *file = current_.Get();
    (*file)->AddRef();
    return S_OK;
  }

 private:
  // Starts at one: this is the reference CreateEnumeratorFromKey hands to its caller without a
  // further AddRef.
  std::atomic<ULONG> references_{1};
  IDWriteFactory* factory_;
  // Borrowed from the loader, which neither changes nor removes a list once it is kept.
  const std::vector<std::filesystem::path>* files_;
  std::size_t next_ = 0;
  ComPtr<IDWriteFontFile> current_;
};

// One loader for the process; a collection's key is the index of its file list, which the
// loader keeps (DirectWrite may enumerate a key again later).
class FolderCollectionLoader final : public IDWriteFontCollectionLoader {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == __uuidof(IUnknown) || id == __uuidof(IDWriteFontCollectionLoader)) {
      *out = static_cast<IDWriteFontCollectionLoader*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives as long as the process.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateEnumeratorFromKey(IDWriteFactory* factory, const void* key, UINT32 keySize,
                                                    IDWriteFontFileEnumerator** enumerator) override {
    *enumerator = nullptr;
    if (key == nullptr || keySize != sizeof(std::size_t)) return E_INVALIDARG;
    const std::size_t index = *static_cast<const std::size_t*>(key);
    std::lock_guard lock(mutex_);
    if (index >= lists_.size()) return E_INVALIDARG;
    *enumerator = new FileEnumerator(factory, &lists_[index]);
    return S_OK;
  }

  // Returns the new list's index: 0 for the first, 1 for the next. The lock is shared with
  // CreateEnumeratorFromKey, so a list can be added while another is looked up, and push_back on a
  // deque leaves the addresses held by earlier enumerators valid.
  std::size_t Keep(std::vector<std::filesystem::path> files) {
    std::lock_guard lock(mutex_);
    lists_.push_back(std::move(files));
    return lists_.size() - 1;
  }

 private:
  std::mutex mutex_;
  std::deque<std::vector<std::filesystem::path>> lists_;  // stable addresses
};

FolderCollectionLoader& Loader() {
  // Never deleted, so no destructor at process exit takes the loader away while DirectWrite still
  // refers to it.
  static FolderCollectionLoader* const loader = new FolderCollectionLoader();
  return *loader;
}

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
  return text;
}

}  // namespace

std::vector<std::filesystem::path> FontFilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With an error_code nothing is thrown here: a missing folder gives an empty list, and an error
  // on the way ends the walk with the files found so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Lowered for the comparison only: "A.TTF" counts as a font, and its path keeps its spelling.
    const std::wstring extension = Lower(it->path().extension().wstring());
    if ((extension == L".ttf" || extension == L".otf") && it->is_regular_file(error)) files.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes the list the same on each run.
  std::sort(files.begin(), files.end());
  return files;
}

ComPtr<IDWriteFontCollection> LoadPrivateFontCollection(IDWriteFactory* factory,
                                                        const std::vector<std::filesystem::path>& files) {
  if (factory == nullptr || files.empty()) return nullptr;
  static std::once_flag registered;
  static bool usable = false;
  std::call_once(registered, [factory] { usable = SUCCEEDED(factory->RegisterFontCollectionLoader(&Loader())); });
  if (!usable) return nullptr;
  const std::size_t key = Loader().Keep(files);
  ComPtr<IDWriteFontCollection> collection;
  // A collection without a single family is treated as a failure, so callers get either null or
  // something usable.
  if (FAILED(factory->CreateCustomFontCollection(&Loader(), &key, sizeof(key), &collection)) || !collection ||
      collection->GetFontFamilyCount() == 0) {
    return nullptr;
  }
  return collection;
}

}  // namespace toolkit::windows
