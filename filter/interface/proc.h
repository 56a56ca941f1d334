// Proc: the filter instance block, and the one helper per output routine
// through which every output call is made.
#ifndef MACWP_HOST_PROC_H
#define MACWP_HOST_PROC_H

#include <cstdint>

#include "decoder/doc_state.h"
#include "macwp/macwp.h"
#include "platform/global_memory.h"

struct Proc {
    macwp::DocState state;       // the record KfGetData and KfSetData copy
    macwp::DocState savedState;  // the main text's state while a region is open
    KfRoutine routines[KF_RTN_COUNT];  // slot n - 1 holds routine n
    uint32_t userWord1;          // passed after every output call's arguments
    uint32_t userWord2;
    HGLOBAL memHandle;           // this block's own allocation
    // 1 once savedState holds a main text's state: from the first region
    // that opens on this instance (or the first put-back record with a
    // region open, which becomes its own main text) on, for the rest of the
    // instance's life.  KfStreamOpen changes neither: after it, savedState
    // holds what the previous document left.
    uint8_t savedStateValid;
};

namespace macwp {

// The filter's own routine for every slot the host leaves empty.  The call
// helpers recognise it and do not call it, so it is never reached through a
// pointer of another type.
// Hidden like the rest of the library's own code, so that the helpers take
// its address directly instead of through the global offset table.
#if defined(_WIN32)
uint32_t KF_CALL NoOpRoutine(void);
#else
__attribute__((visibility("hidden"))) uint32_t KF_CALL NoOpRoutine(void);
#endif

template <typename Fn, typename... Args>
inline uint32_t CallRoutine(const Proc *proc, int number, Args... args) {
    KfRoutine routine = proc->routines[number - 1];
    if (routine == nullptr || routine == &NoOpRoutine) return 0;
    // By way of the generic function type: the routine is called through
    // its exact type, the one it was registered with.
    Fn exact = reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(routine));
    return exact(args..., proc->userWord1, proc->userWord2);
}

inline uint32_t EmitChar(const Proc *p, uint32_t code) {
    return CallRoutine<EmitCharFn>(p, KF_RTN_CHAR, code);
}
inline uint32_t EmitSpecial(const Proc *p, uint32_t code) {
    return CallRoutine<EmitSpecialFn>(p, KF_RTN_SPECIAL, code);
}
inline uint32_t EmitFontSize(const Proc *p, uint32_t size) {
    return CallRoutine<EmitFontSizeFn>(p, KF_RTN_FONT_SIZE, size);
}
inline uint32_t EmitTabStop(const Proc *p, const TabStopRecord *record) {
    return CallRoutine<EmitTabStopFn>(p, KF_RTN_TAB_STOP, record);
}
inline uint32_t EmitBreak(const Proc *p, uint32_t kind) {
    return CallRoutine<EmitBreakFn>(p, KF_RTN_BREAK, kind, 0u);
}
inline uint32_t EmitSectionKind(const Proc *p) {
    return CallRoutine<EmitSectionKindFn>(p, KF_RTN_SECTION_KIND, 0u, 0u, 0u);
}
inline uint32_t EmitFormatError(const Proc *p) {
    return CallRoutine<EmitFormatErrorFn>(p, KF_RTN_FORMAT_ERROR, 1u);
}
inline uint32_t EmitFontId(const Proc *p, uint32_t font) {
    return CallRoutine<EmitFontIdFn>(p, KF_RTN_FONT_ID, font);
}
inline uint32_t EmitLineSpacing(const Proc *p, uint32_t kind, uint32_t height) {
    return CallRoutine<EmitLineSpacingFn>(p, KF_RTN_LINE_SPACING, kind, height,
                                          0u, 0u);
}
inline uint32_t EmitRegionStart(const Proc *p, uint32_t position) {
    return CallRoutine<EmitRegionStartFn>(p, KF_RTN_REGION_START, KF_REGION_TAG,
                                          position, 0u);
}
inline uint32_t EmitRegionEnd(const Proc *p) {
    return CallRoutine<EmitRegionEndFn>(p, KF_RTN_REGION_END, KF_REGION_TAG,
                                        0xFFFFFFFFu);
}
inline uint32_t EmitProperty(const Proc *p, uint32_t kind, uint32_t v1,
                             uint32_t v2, uint32_t v3) {
    return CallRoutine<EmitPropertyFn>(p, KF_RTN_PROPERTY, kind, v1, v2, v3);
}

}  // namespace macwp

#endif
