// The filter, as a host reaches it: the typed entry points of its table.
//
// FilterLibrary loads the library by an explicit path (dlopen, or
// LoadLibraryW on Windows), looks up KfGetRtns alone, and takes every
// other entry point from the table it fills.  At load the information
// items are checked (state record size, file type, marker) and a library
// that does not match is refused.  Tests that link the filter's objects
// directly build the same FilterEntries from their own KfGetRtns.
#ifndef MACWP_HOSTCORE_FILTER_LIBRARY_H
#define MACWP_HOSTCORE_FILTER_LIBRARY_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "macwp/macwp.h"

namespace macwp::hostcore {

using EntryTable = std::array<KfEntry, KF_TABLE_SLOTS>;

// The entry points a host calls, typed, from a filled table.
struct FilterEntries {
    KfAllocProcFn allocProc = nullptr;
    KfFreeProcFn freeProc = nullptr;
    KfSetUserFn setUser = nullptr;
    KfSetSoRtnFn setSoRtn = nullptr;
    KfLocalUpFn localUp = nullptr;
    KfLocalDownFn localDown = nullptr;
    KfStreamOpenFn streamOpen = nullptr;
    KfStreamSectionFn streamSection = nullptr;
    KfStreamReadFn streamRead = nullptr;
    KfStreamTellFn streamTell = nullptr;
    KfStreamSeekFn streamSeek = nullptr;
    KfGetInfoFn getInfo = nullptr;
    KfGetDataFn getData = nullptr;
    KfSetDataFn setData = nullptr;

    // Typed slots of `table`; complete() tells whether all of them are set.
    static FilterEntries FromTable(const EntryTable &table);
    // Calls `getRtns` with a table of version KF_TABLE_VERSION and takes
    // its slots.
    static FilterEntries FromGetRtns(KfGetRtnsFn getRtns, EntryTable *table = nullptr);
    bool complete() const;
};

// What the information items say, read at load.
struct FilterInfo {
    uint16_t stateSize = 0;
    std::vector<uint16_t> fileTypes;
    uint32_t marker = 0;
    std::string buildDate, buildTime;
};

// Reads and checks the information items; the empty string when the
// filter fits, else what is wrong ("its marker is not the macwp filter's").
std::string ReadFilterInfo(const FilterEntries &entries, FilterInfo &info);

class FilterLibrary {
public:
    // Loads and checks the library at `path`; throws EnvironmentError with
    // a message naming the path and what is wrong.  A bare file name means
    // the file in the current folder, never the system's library search.
    explicit FilterLibrary(const std::string &path);
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary &) = delete;
    FilterLibrary &operator=(const FilterLibrary &) = delete;

    const std::string &path() const { return path_; }
    const FilterEntries &entries() const { return entries_; }
    const FilterInfo &info() const { return info_; }
    // The table as the filter filled it (slots it left alone hold null).
    const EntryTable &table() const { return table_; }
    // The address the library exports under `name`, or null.
    KfEntry Exported(const char *name) const;

    // The file name of the library on this platform: "libmacwp.so", "macwp.dll".
    static const char *FileName();
    // The folder of the running program ("" when it cannot be told).
    static std::string ProgramDir();
    // Where a host looks when it is given no path: beside the program,
    // then in lib/ (and lib/<triplet>/, lib/macwp/) beside its folder.
    static std::vector<std::string> Candidates(const std::string &programDir);
    // The first candidate that exists; throws EnvironmentError naming them
    // all when none does.
    static std::string Find(const std::string &programDir);

private:
    void Close();

    std::string path_;
    void *handle_ = nullptr;
    EntryTable table_{};
    FilterEntries entries_;
    FilterInfo info_;
};

// The entry-point names, by table slot (null for the slots the filter
// leaves empty).
extern const char *const kEntryNames[KF_TABLE_SLOTS];

}  // namespace macwp::hostcore

#endif
