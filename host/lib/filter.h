// The filter, loaded by path at run time.  Only KfGetRtns is looked up by
// name; every other entry point is called through the table it fills.  At
// load the information items are checked (state record size, file type,
// the marker) and a library that does not match is refused.
#ifndef MACWP_HOST_FILTER_H
#define MACWP_HOST_FILTER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "macwp/macwp.h"

namespace macwp::host {

class Filter {
public:
    // Loads and checks the library at `path`; throws EnvironmentError with a
    // message naming the path and what is wrong.
    explicit Filter(const std::string &path);
    ~Filter();
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    // Where the command looks when no --filter is given: next to the
    // executable, then in the build's lib/ beside the executable's folder.
    static std::vector<std::string> Candidates(const std::string &executableDir);
    // The folder of the running executable ("" when it cannot be told).
    static std::string ExecutableDir();

    const std::string &path() const { return path_; }
    // The table as the filter filled it (slots it left alone hold null).
    const std::array<KfEntry, KF_TABLE_SLOTS> &table() const { return table_; }
    // The address the library exports under `name`, or null.
    KfEntry Exported(const char *name) const;

    // Typed entry points from the table.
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

    // Information items, as read at load.
    struct Info {
        uint16_t stateSize = 0;
        std::vector<uint16_t> fileTypes;
        uint32_t marker = 0;
        std::string buildDate, buildTime;
    };
    const Info &info() const { return info_; }

private:
    void Close();

    std::string path_;
    void *handle_ = nullptr;
    std::array<KfEntry, KF_TABLE_SLOTS> table_{};
    Info info_;
};

}  // namespace macwp::host

#endif
