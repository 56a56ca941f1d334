/*
 * macwp: a filter for "Mac WordPerfect 1.0" documents.
 *
 * This is the whole public interface of the filter: what a host compiles
 * against when it loads libmacwp.so or macwp.dll at run time.  The filter
 * exports twenty entry points by name; a host normally looks up KfGetRtns
 * alone and calls everything else through the entry-point table it fills.
 *
 * Calling convention.  Entry points, output routines and the HostFile
 * functions use the platform's C convention: __cdecl on 32-bit Windows, the
 * ordinary C convention elsewhere.  The caller removes the arguments, which
 * is what lets one do-nothing routine of the filter answer any argument list.
 *
 * Words.  Every argument and result is a 32-bit word (uint32_t) unless it
 * carries an address.  Where a value is 16-bit only the low half carries it.
 * The two user words stay 32-bit on every build; a 64-bit host that wants to
 * carry a pointer through them splits it into two halves.
 */
#ifndef MACWP_MACWP_H
#define MACWP_MACWP_H

#include <stdint.h>

#if defined(_WIN32)
#define KF_CALL __cdecl
#else
#define KF_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Opaque instance and stream blocks.                                  */

typedef struct Proc Proc;     /* one filter instance, from KfAllocProc */
typedef struct Stream Stream; /* the buffered input, from KfLocalUp    */

/* ------------------------------------------------------------------ */
/* Host records.                                                       */

typedef struct HostFile HostFile;

/* The host's file object.  The filter calls read, seek and tell, each with
 * the object itself as first argument; word0 and word2 are never called.
 * The host may append its own data after these five words. */
struct HostFile {
    void *word0;
    /* 0 for success with at most `count` bytes stored in *stored; 0 bytes
     * stored means the end of the file; any other result is a failure. */
    uint32_t(KF_CALL *read)(HostFile *self, void *buffer, uint32_t count,
                            uint32_t *stored);
    void *word2;
    /* origin is always 0 (from the start of the file); 0 for success. */
    uint32_t(KF_CALL *seek)(HostFile *self, uint32_t origin, uint32_t position);
    /* stores the absolute position; 0 for success. */
    uint32_t(KF_CALL *tell)(HostFile *self, uint32_t *position);
};

/* Filled by KfStreamOpen: the filter writes these 28 bytes and no more. */
typedef struct {
    uint32_t descType;    /* KF_DESC_TYPE */
    uint32_t descFlags;   /* KF_DESC_FLAGS */
    char formatName[20];  /* KF_FORMAT_NAME and its zero */
} FileDescription;

/* Passed by address to EmitTabStop; valid during that call only. */
typedef struct {
    uint32_t stopKind;   /* 1 to 4 */
    uint32_t alignChar;  /* the decimal character for kinds 3 and 7, else 0 */
    uint32_t leaderChar; /* 0x20, or 0x2E for a dot leader */
    uint32_t position;   /* twips, 0 to 65535 */
} TabStopRecord;

#define KF_DESC_TYPE 120u
#define KF_DESC_FLAGS 0x00020100u
#define KF_FORMAT_NAME "Mac WordPerfect 1.0"
#define KF_FILE_TYPE 1035u

/* The size of the document state record that KfGetData and KfSetData copy. */
#define KF_STATE_SIZE 200u

/* Byte offsets of the state record's fields (little-endian, each at a
 * multiple of its own size).  A host reads the record that KfGetData
 * copies out through these names and no others. */
#define KF_RECORD_RESUME_POS 0u         /* u32: position KfStreamTell wrote */
#define KF_RECORD_LEFT_INDENT 4u        /* i32: twips */
#define KF_RECORD_RIGHT_INDENT 8u       /* i32: twips */
#define KF_RECORD_FIRST_LINE_INDENT 12u /* i32: twips */
#define KF_RECORD_SPACING_KIND 16u      /* u8: KF_SPACING_... */
#define KF_RECORD_LINE_HEIGHT 20u       /* u32: twips */
#define KF_RECORD_SPACING_HALVES 24u    /* u8: half-lines */
#define KF_RECORD_TAB_COUNT 26u         /* u16: stops in use */
#define KF_RECORD_TAB_POS 28u           /* 40 x u16: twips */
#define KF_RECORD_TAB_KIND 108u         /* 40 x u8: the document's kind byte */
#define KF_RECORD_REGION_LENGTH 148u    /* u32: the open region's data area */
#define KF_RECORD_REGION_USED 152u      /* i32: bytes of it consumed */
#define KF_RECORD_COLUMN_INDEX 156u     /* u8: 0 while columns are off */
#define KF_RECORD_REGION_CODE 157u      /* u8: 0 in main text, else 0xD1 or 0xE2 */
#define KF_RECORD_DECIMAL_CHAR 158u     /* u8 */
#define KF_RECORD_ALIGNMENT 159u        /* u8: 1 to 4 */
#define KF_RECORD_UNDERLINE_MODE 160u   /* u8: 0 to 3 */
#define KF_RECORD_ALIGNMENT_PENDING 161u /* u8: a one-line alignment is pending */
#define KF_RECORD_FONT_ID 162u          /* u16 */
#define KF_RECORD_FONT_SIZE 164u        /* u16: half-points */
#define KF_RECORD_ATTR_FLAGS 166u       /* u8: one bit per attribute that is on */
#define KF_RECORD_COLUMN_COUNT 167u     /* u8: columns of the last 0xF3 group */
#define KF_RECORD_REGION_KIND 168u      /* u8: KF_REGION_KIND_... while a region is open */
#define KF_RECORD_REGION_PLACEMENT 170u /* u16: while a region is open, see below */
#define KF_RECORD_LEFT_MARGIN 172u      /* i16: twips, see below */
#define KF_RECORD_RIGHT_MARGIN 174u     /* i16: twips */
#define KF_RECORD_COLUMN_LEFT_MARGIN 176u  /* i16: twips, the left margin set aside at a column start */
#define KF_RECORD_COLUMN_RIGHT_MARGIN 178u /* i16: twips, the right margin likewise */

/* The margins, at KF_RECORD_LEFT_MARGIN and KF_RECORD_RIGHT_MARGIN: 1440
 * twips each at open; a 0xC0 group's, and while a region is open the region
 * group's (the document's points times 20, kept in 16 bits and
 * sign-extended); at the region's end the main text's come back with the
 * rest of its state.  A column start (0x87) copies both aside, to
 * KF_RECORD_COLUMN_LEFT_MARGIN and KF_RECORD_COLUMN_RIGHT_MARGIN (1440 at
 * open), and a column end (0x88, 0xAF) puts them back.  The column table
 * of a 0xF3 group also holds a left margin for each column; the column
 * advance does not read it (it would move the stream back and forth at
 * every column), so these fields never show a column's own margin. */
#define KF_DEFAULT_MARGIN 1440

/* The kind of the open region, at KF_RECORD_REGION_KIND: 0 in main text.
 * A 0xD1 group gives a footer when bit 0x02 of its flag byte is set, else a
 * header; its placement is 3 when flag bit 0x01 or 0x02 is set, else 2 when
 * bit 0x04 is set, else 1.  A 0xE2 group gives a note, whose placement is
 * the 16-bit number at offset 6 of the group.  Both read 0 again once the
 * region has ended. */
#define KF_REGION_KIND_NOTE 1u
#define KF_REGION_KIND_FOOTER 8u
#define KF_REGION_KIND_HEADER 16u

/* The value KfGetInfo writes for KF_INFO_MARKER: a host compares it to be
 * sure that the library it loaded is this filter. */
#define KF_FILTER_MARKER 0x4D575031u /* "MWP1" */

/* ------------------------------------------------------------------ */
/* Entry points.                                                       */

typedef void(KF_CALL *KfEntry)(void);      /* one slot of the table */
typedef uint32_t(KF_CALL *KfRoutine)(void); /* a host output routine, as stored */

/* Casts a routine of any of the types below to KfRoutine for KfSetSoRtn,
 * by way of the generic function type, which compilers accept silently. */
#define KF_ROUTINE(fn) ((KfRoutine)(void (*)(void))(fn))

/* Slots of the entry-point table filled by KfGetRtns. */
enum {
    KF_SLOT_STREAM_OPEN = 0,
    KF_SLOT_STREAM_SECTION = 1,
    KF_SLOT_STREAM_READ = 2,
    KF_SLOT_STREAM_TELL = 3,
    KF_SLOT_STREAM_SEEK = 4,
    KF_SLOT_GET_INFO = 5,
    KF_SLOT_GET_DATA = 6,
    KF_SLOT_SET_DATA = 7,
    KF_SLOT_LOCAL_UP = 8,
    KF_SLOT_LOCAL_DOWN = 9,
    KF_SLOT_ALLOC_PROC = 10,
    KF_SLOT_FREE_PROC = 11,
    KF_SLOT_SET_USER = 12,
    KF_SLOT_SET_SO_RTN = 13,
    KF_SLOT_STREAM_CLOSE = 14,
    /* 15 and 16 are null */
    KF_SLOT_STREAM_READ_RECORD = 17,
    KF_SLOT_DO_SPECIAL = 18, /* from table version 19 */
    /* 19 to 21 are null from table version 22 */
    KF_TABLE_SLOTS = 22
};

/* The table version a host of this interface passes to KfGetRtns. */
#define KF_TABLE_VERSION 22u

/* Items of KfGetInfo. */
enum {
    KF_INFO_STATE_SIZE = 1,      /* uint16: 200 */
    KF_INFO_2 = 2,               /* uint16: 400 */
    KF_INFO_3 = 3,               /* uint16: 0 */
    KF_INFO_4 = 4,               /* uint16: 400 */
    KF_INFO_5 = 5,               /* uint16: 440 */
    KF_INFO_FILE_TYPE_COUNT = 6, /* uint16: 1 */
    KF_INFO_FILE_TYPES = 7,      /* uint16 per file type: 1035 */
    KF_INFO_BUILD_DATE = 8,      /* 12 bytes: "Mmm dd yyyy" and its zero */
    KF_INFO_BUILD_TIME = 9,      /* 9 bytes: "hh:mm:ss" and its zero */
    KF_INFO_10 = 10,             /* uint16: 0 */
    KF_INFO_11 = 11,             /* uint16: 0 */
    KF_INFO_MARKER = 12,         /* uint32: KF_FILTER_MARKER */
    KF_INFO_13 = 13              /* uint32: 0 */
};

/* Prototypes, exported by name.  Hosts that go through the table cast each
 * slot to the matching Kf...Fn type below. */
typedef void(KF_CALL *KfGetRtnsFn)(KfEntry *table, uint32_t version);
typedef Proc *(KF_CALL *KfAllocProcFn)(void);
typedef void(KF_CALL *KfFreeProcFn)(Proc *proc);
typedef void(KF_CALL *KfSetUserFn)(uint32_t word1, uint32_t word2, Proc *proc);
typedef void(KF_CALL *KfSetSoRtnFn)(uint32_t number, KfRoutine routine,
                                     Proc *proc);
typedef void(KF_CALL *KfLocalUpFn)(HostFile *file, Stream **out, Proc *proc);
typedef void(KF_CALL *KfLocalDownFn)(Stream *stream, HostFile **out);
typedef uint32_t(KF_CALL *KfStreamOpenFn)(Stream *stream, uint32_t unused1,
                                          uint32_t unused2,
                                          FileDescription *desc, Proc *proc);
typedef uint32_t(KF_CALL *KfStreamSectionFn)(Stream *stream, Proc *proc);
typedef uint32_t(KF_CALL *KfStreamReadFn)(Stream *stream, Proc *proc);
typedef uint32_t(KF_CALL *KfStreamTellFn)(Stream *stream, Proc *proc);
typedef uint32_t(KF_CALL *KfStreamSeekFn)(Stream *stream, Proc *proc);
typedef uint32_t(KF_CALL *KfGetInfoFn)(void *buffer, uint32_t item);
typedef void(KF_CALL *KfGetDataFn)(void *buffer, Proc *proc);
typedef void(KF_CALL *KfSetDataFn)(void *buffer, Proc *proc);

void KF_CALL KfGetRtns(KfEntry *table, uint32_t version);
Proc *KF_CALL KfAllocProc(void);
void KF_CALL KfFreeProc(Proc *proc);
void KF_CALL KfSetUser(uint32_t word1, uint32_t word2, Proc *proc);
void KF_CALL KfSetSoRtn(uint32_t number, KfRoutine routine, Proc *proc);
void KF_CALL KfLocalUp(HostFile *file, Stream **out, Proc *proc);
void KF_CALL KfLocalDown(Stream *stream, HostFile **out);
uint32_t KF_CALL KfStreamOpen(Stream *stream, uint32_t unused1,
                              uint32_t unused2, FileDescription *desc,
                              Proc *proc);
uint32_t KF_CALL KfStreamSection(Stream *stream, Proc *proc);
uint32_t KF_CALL KfStreamRead(Stream *stream, Proc *proc);
uint32_t KF_CALL KfStreamTell(Stream *stream, Proc *proc);
uint32_t KF_CALL KfStreamSeek(Stream *stream, Proc *proc);
uint32_t KF_CALL KfGetInfo(void *buffer, uint32_t item);
void KF_CALL KfGetData(void *buffer, Proc *proc);
void KF_CALL KfSetData(void *buffer, Proc *proc);
/* These five read no argument and change nothing. */
void KF_CALL KfStreamClose(void);
void KF_CALL KfStreamReadRecord(void);
void KF_CALL KfDoSpecial(void);
void KF_CALL KfGetSectionData(void);
void KF_CALL KfSetSectionData(void);

/* Results of KfStreamRead (low 16 bits). */
#define KF_READ_STOPPED 0u    /* stopped at a break, or after a format error */
#define KF_READ_END 0xFFFFu   /* the end of the data was reached */
/* Results of KfStreamSeek (low 16 bits). */
#define KF_SEEK_OK 0u
#define KF_SEEK_FAILED 0xFFFFu

/* ------------------------------------------------------------------ */
/* Output routines.                                                    */
/*                                                                     */
/* Routine n is registered with KfSetSoRtn(n, (KfRoutine)fn, proc)      */
/* after KfLocalUp.  Each is called with its own argument words and     */
/* then user1 and user2, the words given to KfSetUser.                  */

enum {
    KF_RTN_CHAR = 1,
    KF_RTN_SPECIAL = 2,
    KF_RTN_FONT_SIZE = 3,
    KF_RTN_TAB_STOP = 4,
    KF_RTN_BREAK = 5,
    KF_RTN_SECTION_KIND = 18,
    KF_RTN_FORMAT_ERROR = 20,
    KF_RTN_FONT_ID = 31,
    KF_RTN_LINE_SPACING = 33,
    KF_RTN_REGION_START = 49,
    KF_RTN_REGION_END = 50,
    KF_RTN_PROPERTY = 99,
    KF_RTN_COUNT = 102 /* routine numbers run from 1 to 102 */
};

/* 1: a character code 0x01 to 0xFF (16-bit); 0xFFFF only when the data
 * ends inside a character-code group. */
typedef uint32_t(KF_CALL *EmitCharFn)(uint32_t code, uint32_t user1,
                                      uint32_t user2);
/* 2: a special-character code: 1, 3, 4, 6, 7, 8, 9 or 10. */
typedef uint32_t(KF_CALL *EmitSpecialFn)(uint32_t code, uint32_t user1,
                                         uint32_t user2);
/* 3: the font size in half-points (16-bit). */
typedef uint32_t(KF_CALL *EmitFontSizeFn)(uint32_t size, uint32_t user1,
                                          uint32_t user2);
/* 4: one tab stop of the list that property 21 opens. */
typedef uint32_t(KF_CALL *EmitTabStopFn)(const TabStopRecord *record,
                                         uint32_t user1, uint32_t user2);
/* 5: kind 1 at a paragraph break, 2 at the end of the data; second word 0.
 * For kind 1 a result whose low 16 bits are 1 asks the filter to stop. */
typedef uint32_t(KF_CALL *EmitBreakFn)(uint32_t kind, uint32_t zero,
                                       uint32_t user1, uint32_t user2);
/* 18: always 0, 0, 0. */
typedef uint32_t(KF_CALL *EmitSectionKindFn)(uint32_t a, uint32_t b,
                                             uint32_t c, uint32_t user1,
                                             uint32_t user2);
/* 20: always 1. */
typedef uint32_t(KF_CALL *EmitFormatErrorFn)(uint32_t one, uint32_t user1,
                                             uint32_t user2);
/* 31: the font number (16-bit, high half 0). */
typedef uint32_t(KF_CALL *EmitFontIdFn)(uint32_t font, uint32_t user1,
                                        uint32_t user2);
/* 33: kind 2 or 3 (16-bit); height in twips, unsigned; then 0, 0. */
typedef uint32_t(KF_CALL *EmitLineSpacingFn)(uint32_t kind, uint32_t height,
                                             uint32_t zero1, uint32_t zero2,
                                             uint32_t user1, uint32_t user2);
/* 49: KF_REGION_TAG; the stream position of the region's first text byte;
 * 0. */
typedef uint32_t(KF_CALL *EmitRegionStartFn)(uint32_t tag, uint32_t position,
                                             uint32_t zero, uint32_t user1,
                                             uint32_t user2);
/* 50: KF_REGION_TAG; 0xFFFFFFFF. */
typedef uint32_t(KF_CALL *EmitRegionEndFn)(uint32_t tag, uint32_t minus_one,
                                           uint32_t user1, uint32_t user2);
/* 99: a property kind (KF_PROP_...) and three values. */
typedef uint32_t(KF_CALL *EmitPropertyFn)(uint32_t kind, uint32_t v1,
                                          uint32_t v2, uint32_t v3,
                                          uint32_t user1, uint32_t user2);

#define KF_REGION_TAG 0xA00A0000u

/* EmitProperty kinds. */
enum {
    KF_PROP_ATTRIBUTE = 8, /* attribute number; 1 on, 0 off; 0 */
    KF_PROP_ALIGNMENT = 12,  /* alignment code 1 to 4; 0; 0 */
    KF_PROP_INDENTS = 13,    /* left, right, first-line indent: signed twips */
    KF_PROP_TABS_BEGIN = 21, /* 0, 0, 0 */
    KF_PROP_TABS_END = 23    /* 0, 0, 0 */
};

/* Attribute numbers, alignment codes, special-character codes and tab
 * kinds are the host's codes: the filter passes them as numbers and gives
 * them no meaning of its own. */

/* Line-spacing kinds passed to EmitLineSpacing. */
enum {
    KF_SPACING_AUTO = 2,    /* no explicit line height */
    KF_SPACING_EXACT = 3    /* an explicit line height */
};

#ifdef __cplusplus
}
#endif

#endif /* MACWP_MACWP_H */
