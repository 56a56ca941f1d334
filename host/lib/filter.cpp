// Loading the filter: dlopen/LoadLibrary by an explicit path, KfGetRtns by
// name, the table, and the checks of the information items.
#include "filter.h"

#include <cstring>
#include <filesystem>

#include "errors.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace macwp::host {
namespace {

#if defined(_WIN32)
// Loads a filter library from a given path, has its KfGetRtns fill a table of entry points and
// copies the needed slots into typed members. The constructor then queries the information items
// and throws when a required one is absent or does not match the host's constants, so a
// constructed Filter has its typed entry points set. Close gives the library back, both on a
// refusal in the constructor and in the destructor. Candidates and ExecutableDir only work out
// paths and load nothing.
constexpr const char *kLibraryName = "macwp.dll";
#else
constexpr const char *kLibraryName = "libmacwp.so";
#endif

// The step through void (*)(void) avoids compiler warnings about casts between unlike function
// types. Nothing checks that Fn fits the slot, so the caller must pair them correctly; an empty
// slot gives null.
template <typename Fn>
Fn Slot(const std::array<KfEntry, KF_TABLE_SLOTS> &table, int slot) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(table[static_cast<size_t>(slot)]));
}

}  // namespace

std::string Filter::ExecutableDir() {
    std::error_code ec;
#if defined(_WIN32)
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A result that fills the buffer means the path was cut short, so the folder counts as
    // unknown.
    if (n == 0 || n >= MAX_PATH) return {};
    return std::filesystem::path(std::string(buffer, n)).parent_path().string();
#else
    // With the error code, a link that cannot be read gives an empty folder instead of an
    // exception.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path().string();
#endif
}

std::vector<std::string> Filter::Candidates(const std::string &executableDir) {
    if (executableDir.empty()) return {};
    std::filesystem::path dir(executableDir);
    // For /opt/x/bin this gives /opt/x/bin/libmacwp.so, then /opt/x/lib/libmacwp.so; whether they
    // exist is not checked here.
    return {(dir / kLibraryName).string(), (dir.parent_path() / "lib" / kLibraryName).string()};
}

Filter::Filter(const std::string &path) : path_(path) {
    // Always load by path, never by a bare name that the loader would look
    // up in its search directories.
    std::filesystem::path p(path);
    std::string loadPath = p.has_parent_path() ? path : (std::filesystem::path(".") / p).string();
    std::error_code ec;
    if (!std::filesystem::exists(p, ec))
        throw EnvironmentError("filter " + path + ": no such file");
    if (std::filesystem::is_directory(p, ec))
        throw EnvironmentError("filter " + path + ": is a directory");
#if defined(_WIN32)
    handle_ = LoadLibraryA(loadPath.c_str());
    if (handle_ == nullptr) throw EnvironmentError("filter " + path + ": cannot be loaded");
    auto getRtns = reinterpret_cast<KfGetRtnsFn>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(static_cast<HMODULE>(handle_), "KfGetRtns")));
#else
    // RTLD_NOW resolves the library's symbols here, so a missing function fails the load and not a
    // later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    handle_ = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // Reading dlerror also clears it, so the message is fetched once and kept.
        const char *why = dlerror();
        throw EnvironmentError("filter " + path + ": cannot be loaded: " + (why ? why : "unknown error"));
    }
    auto getRtns = reinterpret_cast<KfGetRtnsFn>(dlsym(handle_, "KfGetRtns"));
#endif
    auto refuse = [&](const std::string &why) {
        // The destructor does not run when a constructor throws, so the handle has to be released
        // here.
        Close();
        throw EnvironmentError("filter " + path + " refused: " + why);
    };
    if (getRtns == nullptr) refuse("it exports no KfGetRtns");
    // The table starts out all null, which lets the check below find slots the filter did not
    // fill.
    getRtns(table_.data(), KF_TABLE_VERSION);

    allocProc = Slot<KfAllocProcFn>(table_, KF_SLOT_ALLOC_PROC);
    freeProc = Slot<KfFreeProcFn>(table_, KF_SLOT_FREE_PROC);
    setUser = Slot<KfSetUserFn>(table_, KF_SLOT_SET_USER);
    setSoRtn = Slot<KfSetSoRtnFn>(table_, KF_SLOT_SET_SO_RTN);
    localUp = Slot<KfLocalUpFn>(table_, KF_SLOT_LOCAL_UP);
    localDown = Slot<KfLocalDownFn>(table_, KF_SLOT_LOCAL_DOWN);
    streamOpen = Slot<KfStreamOpenFn>(table_, KF_SLOT_STREAM_OPEN);
    streamSection = Slot<KfStreamSectionFn>(table_, KF_SLOT_STREAM_SECTION);
    streamRead = Slot<KfStreamReadFn>(table_, KF_SLOT_STREAM_READ);
    streamTell = Slot<KfStreamTellFn>(table_, KF_SLOT_STREAM_TELL);
    streamSeek = Slot<KfStreamSeekFn>(table_, KF_SLOT_STREAM_SEEK);
    getInfo = Slot<KfGetInfoFn>(table_, KF_SLOT_GET_INFO);
    getData = Slot<KfGetDataFn>(table_, KF_SLOT_GET_DATA);
    setData = Slot<KfSetDataFn>(table_, KF_SLOT_SET_DATA);
    if (!allocProc || !freeProc || !setUser || !setSoRtn || !localUp || !localDown || !streamOpen ||
        !streamSection || !streamRead || !streamTell || !streamSeek || !getInfo || !getData || !setData)
        refuse("its entry-point table has empty slots");

    uint8_t buffer[16] = {};
    // Reads the low byte first: bytes 0x34 0x12 give 0x1234.
    auto u16 = [&] { return static_cast<uint16_t>(buffer[0] | (buffer[1] << 8)); };
    if (getInfo(buffer, KF_INFO_STATE_SIZE) != 1) refuse("it gives no state record size");
    info_.stateSize = u16();
    if (info_.stateSize != KF_STATE_SIZE)
        refuse("its state record has " + std::to_string(info_.stateSize) + " bytes, not " +
               std::to_string(KF_STATE_SIZE));
    // Cleared before the next query so that bytes of the last answer cannot pass for part of the
    // new one.
    std::memset(buffer, 0, sizeof buffer);
    if (getInfo(buffer, KF_INFO_MARKER) != 1) refuse("it gives no marker");
    std::memcpy(&info_.marker, buffer, 4);
    if (info_.marker != KF_FILTER_MARKER) refuse("its marker is not the macwp filter's");
    std::memset(buffer, 0, sizeof buffer);
    if (getInfo(buffer, KF_INFO_FILE_TYPE_COUNT) != 1) refuse("it gives no file-type count");
    uint16_t count = u16();
    // Two bytes for each type and two to spare: a count of 3 gives 8 bytes. The count must be
    // asked first, as it sets the size.
    std::vector<uint8_t> types(2u * count + 2u, 0);
    if (count == 0 || getInfo(types.data(), KF_INFO_FILE_TYPES) != 1) refuse("it lists no file type");
    bool found = false;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t t = static_cast<uint16_t>(types[2u * i] | (types[2u * i + 1] << 8));
        info_.fileTypes.push_back(t);
        found = found || t == KF_FILE_TYPE;
    }
    if (!found) refuse("it does not read file type " + std::to_string(KF_FILE_TYPE));
    char text[16] = {};
    // The build date and time are optional, and their absence is no reason to refuse. strnlen
    // bounds the copy when no terminator is found.
    if (getInfo(text, KF_INFO_BUILD_DATE) == 1) info_.buildDate.assign(text, strnlen(text, 12));
    std::memset(text, 0, sizeof text);
    if (getInfo(text, KF_INFO_BUILD_TIME) == 1) info_.buildTime.assign(text, strnlen(text, 9));
}

Filter::~Filter() { Close(); }

// The null test and the reset let this be called again without releasing the handle twice. The
// table and the typed entry points keep their old addresses, so they must not be called
// afterwards.
void Filter::Close() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
}

// Asks the library itself and not the table, so it can also find names that have no slot.
KfEntry Filter::Exported(const char *name) const {
    if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<KfEntry>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
    return reinterpret_cast<KfEntry>(dlsym(handle_, name));
#endif
}

}  // namespace macwp::host
