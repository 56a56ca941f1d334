// Loading the filter: an explicit path, KfGetRtns by name, the table, and
// the checks of the information items.
#include "hostcore/filter_library.h"

#include <cstring>
#include <filesystem>

#include "hostcore/errors.h"
#include "hostcore/paths.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace macwp::hostcore {
namespace {

// Goes through the neutral type void (*)(void), the usual way to convert between unrelated
// function pointer types without a compiler warning. An empty slot stays null after the casts,
// which complete() relies on. The slot number is not range-checked.
template <typename Fn>
Fn Slot(const EntryTable &table, int slot) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(table[static_cast<size_t>(slot)]));
}

}  // namespace

// The position in the list is the slot number, so the order must follow the table: KfStreamOpen is
// slot 0, KfSetUser slot 12, and slots 15, 16 and 19 to 21 are null.
const char *const kEntryNames[KF_TABLE_SLOTS] = {
    "KfStreamOpen", "KfStreamSection", "KfStreamRead", "KfStreamTell", "KfStreamSeek", "KfGetInfo",
    "KfGetData",    "KfSetData",       "KfLocalUp",    "KfLocalDown",  "KfAllocProc",  "KfFreeProc",
    "KfSetUser",    "KfSetSoRtn",      "KfStreamClose", nullptr,       nullptr,        "KfStreamReadRecord",
    "KfDoSpecial",  nullptr,           nullptr,        nullptr};

// Each field's type must match the function its slot holds, since the casts in Slot hide a
// mismatch from the compiler. Null slots are copied as they are; the caller asks complete() before
// calling through the result.
FilterEntries FilterEntries::FromTable(const EntryTable &table) {
    FilterEntries e;
    e.allocProc = Slot<KfAllocProcFn>(table, KF_SLOT_ALLOC_PROC);
    e.freeProc = Slot<KfFreeProcFn>(table, KF_SLOT_FREE_PROC);
    e.setUser = Slot<KfSetUserFn>(table, KF_SLOT_SET_USER);
    e.setSoRtn = Slot<KfSetSoRtnFn>(table, KF_SLOT_SET_SO_RTN);
    e.localUp = Slot<KfLocalUpFn>(table, KF_SLOT_LOCAL_UP);
    e.localDown = Slot<KfLocalDownFn>(table, KF_SLOT_LOCAL_DOWN);
    e.streamOpen = Slot<KfStreamOpenFn>(table, KF_SLOT_STREAM_OPEN);
    e.streamSection = Slot<KfStreamSectionFn>(table, KF_SLOT_STREAM_SECTION);
    e.streamRead = Slot<KfStreamReadFn>(table, KF_SLOT_STREAM_READ);
    e.streamTell = Slot<KfStreamTellFn>(table, KF_SLOT_STREAM_TELL);
    e.streamSeek = Slot<KfStreamSeekFn>(table, KF_SLOT_STREAM_SEEK);
    e.getInfo = Slot<KfGetInfoFn>(table, KF_SLOT_GET_INFO);
    e.getData = Slot<KfGetDataFn>(table, KF_SLOT_GET_DATA);
    e.setData = Slot<KfSetDataFn>(table, KF_SLOT_SET_DATA);
    return e;
}

// The local table starts zeroed, so a slot that getRtns leaves alone reads as null. A caller's own
// table is not cleared here and should arrive zeroed, as FilterLibrary's table_ does. getRtns
// itself must not be null.
FilterEntries FilterEntries::FromGetRtns(KfGetRtnsFn getRtns, EntryTable *table) {
    EntryTable local{};
    EntryTable &t = table != nullptr ? *table : local;
    getRtns(t.data(), KF_TABLE_VERSION);
    return FromTable(t);
}

// KfStreamClose, KfStreamReadRecord and KfDoSpecial have names in kEntryNames but no field here,
// so a table without them still counts as complete.
bool FilterEntries::complete() const {
    return allocProc && freeProc && setUser && setSoRtn && localUp && localDown && streamOpen && streamSection &&
           streamRead && streamTell && streamSeek && getInfo && getData && setData;
}

// Stops at the first item that does not fit, so after a failure info may be partly filled. A
// return of 1 from getInfo is taken as success. The entries must be complete, as getInfo is called
// without a null check.
std::string ReadFilterInfo(const FilterEntries &entries, FilterInfo &info) {
    uint8_t buffer[16] = {};
    // Joins two bytes with the low one first, whatever the host's byte order: 0x34, 0x12 gives
    // 0x1234.
    auto u16 = [&] { return static_cast<uint16_t>(buffer[0] | (buffer[1] << 8)); };
    if (entries.getInfo(buffer, KF_INFO_STATE_SIZE) != 1) return "it gives no state record size";
    info.stateSize = u16();
    if (info.stateSize != KF_STATE_SIZE)
        return "its state record has " + std::to_string(info.stateSize) + " bytes, not " +
               std::to_string(KF_STATE_SIZE);
    // Cleared between items so that bytes left from the previous answer cannot pass for part of
    // the next one.
    std::memset(buffer, 0, sizeof buffer);
    if (entries.getInfo(buffer, KF_INFO_MARKER) != 1) return "it gives no marker";
    std::memcpy(&info.marker, buffer, 4);
    if (info.marker != KF_FILTER_MARKER) return "its marker is not the macwp filter's";
    std::memset(buffer, 0, sizeof buffer);
    if (entries.getInfo(buffer, KF_INFO_FILE_TYPE_COUNT) != 1) return "it gives no file-type count";
    const uint16_t count = u16();
    // Two bytes for each type and two spare: a count of 3 gives 8 bytes. The spare pair also keeps
    // the buffer non-empty for a count of 0, which the next line refuses before asking for the
    // list.
    std::vector<uint8_t> types(2u * count + 2u, 0);
    if (count == 0 || entries.getInfo(types.data(), KF_INFO_FILE_TYPES) != 1) return "it lists no file type";
    bool found = false;
    info.fileTypes.clear();
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t t = static_cast<uint16_t>(types[2u * i] | (types[2u * i + 1] << 8));
        info.fileTypes.push_back(t);
        found = found || t == KF_FILE_TYPE;
    }
    if (!found) return "it does not read file type " + std::to_string(KF_FILE_TYPE);
    char text[16] = {};
    // The build date and time are optional: without them the filter is still accepted and the
    // string stays as it was. strnlen bounds the copy even if no terminating zero was written.
    if (entries.getInfo(text, KF_INFO_BUILD_DATE) == 1) info.buildDate.assign(text, strnlen(text, 12));
    std::memset(text, 0, sizeof text);
    if (entries.getInfo(text, KF_INFO_BUILD_TIME) == 1) info.buildTime.assign(text, strnlen(text, 9));
    return {};
}

const char *FilterLibrary::FileName() {
#if defined(_WIN32)
    return "macwp.dll";
#else
    return "libmacwp.so";
#endif
}

std::string FilterLibrary::ProgramDir() {
#if defined(_WIN32)
    wchar_t buffer[32768];
    DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    // A return equal to the buffer size means the path was cut short, so it is treated like a
    // failure.
    if (n == 0 || n >= std::size(buffer)) return {};
    // u8string() yields char8_t text in C++20, hence the copy into a plain string that still holds
    // UTF-8.
    std::u8string dir = std::filesystem::path(std::wstring(buffer, n)).parent_path().u8string();
    return std::string(dir.begin(), dir.end());
#else
    std::error_code ec;
    // With the error code given, a system that lacks this link yields an empty folder instead of
    // an exception.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path().string();
#endif
}

std::vector<std::string> FilterLibrary::Candidates(const std::string &programDir) {
    if (programDir.empty()) return {};
    // Paths are UTF-8 text (on Windows too, where the narrow forms would go
    // through the code page and lose what it cannot hold).
    std::filesystem::path dir = PathFromUtf8(programDir);
    std::vector<std::string> out{PathToUtf8(dir / FileName()), PathToUtf8(dir.parent_path() / "lib" / FileName())};
#if defined(MACWP_LIBDIR_FROM_BINDIR)
    // The installed layout: the library folder relative to the programs'.
    out.push_back(PathToUtf8((dir / MACWP_LIBDIR_FROM_BINDIR / FileName()).lexically_normal()));
#endif
    return out;
}

std::string FilterLibrary::Find(const std::string &programDir) {
    std::vector<std::string> candidates = Candidates(programDir);
    for (const std::string &c : candidates) {
        std::error_code ec;
        // A candidate that cannot be examined counts as absent, and the search goes on. Whether
        // the file really is a fitting filter is settled later, by the constructor.
        if (std::filesystem::is_regular_file(PathFromUtf8(c), ec)) return c;
    }
    std::string where;
    for (const std::string &c : candidates) where += "\n  " + c;
    throw EnvironmentError("cannot find the filter library; looked for:" + where + "\n(use --filter PATH)");
}

FilterLibrary::FilterLibrary(const std::string &path) : path_(path) {
    std::filesystem::path p = PathFromUtf8(path);
    std::error_code ec;
    // Checked ahead of the loader so that the common mistakes get a plain message.
    if (!std::filesystem::exists(p, ec)) throw EnvironmentError("filter " + path + ": no such file");
    if (std::filesystem::is_directory(p, ec)) throw EnvironmentError("filter " + path + ": is a directory");
    // Always load by path, never by a bare name that the loader would look
    // up in its search folders.
    std::filesystem::path loadPath = p.has_parent_path() ? p : std::filesystem::path(".") / p;
#if defined(_WIN32)
    handle_ = LoadLibraryW(loadPath.wstring().c_str());
    if (handle_ == nullptr)
        throw EnvironmentError("filter " + path + ": cannot be loaded (error " + std::to_string(GetLastError()) + ")");
    auto getRtns = reinterpret_cast<KfGetRtnsFn>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(static_cast<HMODULE>(handle_), "KfGetRtns")));
#else
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // and not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    handle_ = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // dlerror() clears its message when read, so it is called once and the result kept.
        const char *why = dlerror();
        throw EnvironmentError("filter " + path + ": cannot be loaded: " + (why ? why : "unknown error"));
    }
    auto getRtns = reinterpret_cast<KfGetRtnsFn>(dlsym(handle_, "KfGetRtns"));
#endif
    // The destructor does not run for an object whose constructor throws, so the library has to be
    // closed here first.
    auto refuse = [&](const std::string &why) {
        Close();
        throw EnvironmentError("filter " + path + " refused: " + why);
    };
    // refuse always throws, so each step below can rely on the checks before it: the function
    // exists before it is called, and the table is complete before getInfo is used.
    if (getRtns == nullptr) refuse("it exports no KfGetRtns");
    entries_ = FilterEntries::FromGetRtns(getRtns, &table_);
    if (!entries_.complete()) refuse("its entry-point table has empty slots");
    std::string problem = ReadFilterInfo(entries_, info_);
    if (!problem.empty()) refuse(problem);
}

// Unloading leaves every entry point taken from this object dangling, copies of entries()
// included, so the object must outlive their use.
FilterLibrary::~FilterLibrary() { Close(); }

void FilterLibrary::Close() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    // Makes a second Close() do nothing and Exported() return null.
    handle_ = nullptr;
}

KfEntry FilterLibrary::Exported(const char *name) const {
    if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<KfEntry>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
    return reinterpret_cast<KfEntry>(dlsym(handle_, name));
#endif
}

}  // namespace macwp::hostcore
