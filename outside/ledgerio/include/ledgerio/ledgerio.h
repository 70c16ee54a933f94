/* Ledgerio: the legacy file manager. A shared library with a C interface that loads one legacy
 * 7716 result file (".dat") for the whole process and hands out its header and line records.
 * The file layout and the refusal codes of file_Load are in docs/legacy-file-format.md.
 *
 * What every caller relies on
 *   - A load either succeeds (0) or is refused with a code of its own, having kept nothing of
 *     the file; either way the file loaded before is let go, so a refused load leaves nothing
 *     loaded and no getter answers from another file.
 *   - Texts are zero-terminated narrow texts held by Ledgerio; they and the line records stay
 *     valid until the next successful load or file_ClearMemoryOfIndex. Callers copy them.
 *   - Loads and getters may be called from any thread; a caller that reads a file serialises
 *     its load and its reading against other loads (the pointers of one file do not outlive
 *     the next load).
 *   - With no file loaded, or an argument out of range, text getters give "", number getters 0
 *     and data_GetLinePTR a record of empty fields; no getter gives a null pointer.
 */
#ifndef LEDGERIO_LEDGERIO_H
#define LEDGERIO_LEDGERIO_H

#include <stdint.h>

#if defined(LEDGERIO_BUILDING)
#define LEDGERIO_API __attribute__((visibility("default")))
#else
#define LEDGERIO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A field: at most 20 bytes of text and its zero byte. */
#define LEDGERIO_FIELD_SIZE 21
/* Fields per line record: every record has at least LEDGERIO_MIN_FIELDS. */
#define LEDGERIO_MIN_FIELDS 11
#define LEDGERIO_MAX_FIELDS 16

/* One line record; field k begins at byte 21 × k. Records of a file with more fields per line
 * than LEDGERIO_MIN_FIELDS are longer than this structure. */
typedef struct LedgerioLineRecord {
    char field[LEDGERIO_MIN_FIELDS][LEDGERIO_FIELD_SIZE];
} LedgerioLineRecord;

/* Results of file_Load. */
enum LedgerioLoadResult {
    LEDGERIO_OK = 0,
    LEDGERIO_E_OPEN = 1,
    LEDGERIO_E_READ = 2,
    LEDGERIO_E_TOO_LARGE = 3,
    LEDGERIO_E_MAGIC = 4,
    LEDGERIO_E_VERSION = 5,
    LEDGERIO_E_SIZE = 6,
    LEDGERIO_E_TEXT_BOUND = 7,
    LEDGERIO_E_FIELD_COUNT = 8,
    LEDGERIO_E_CRC = 9,
    LEDGERIO_E_TEXT_NUL = 10,
    LEDGERIO_E_FIELD_NUL = 11,
    LEDGERIO_E_MEMORY = 12,
};

LEDGERIO_API int file_SetGroupFilter(int filter);
LEDGERIO_API int file_SetCurrentIndex(int index);
/* `path` is a file-system path (UTF-8 on Linux), walked as the platform walks a user's path:
 * another user's link in a shared folder is not followed and only a regular file is opened. */
LEDGERIO_API int file_Load(const char* path);
LEDGERIO_API int file_GetGroupTypeOrigin(const char* path, int32_t* group, int32_t* type, int32_t* origin);
LEDGERIO_API int file_ClearMemoryOfIndex(int index);
/* A short English text naming a result of file_Load ("" for none). */
LEDGERIO_API const char* file_GetErrorText(int code);

LEDGERIO_API const char* data_GetJobNumber(void);
LEDGERIO_API const char* data_GetCompanyName(void);
LEDGERIO_API const char* data_GetCustomerName(void);
LEDGERIO_API const char* data_GetMaintenanceReason(void);
LEDGERIO_API const char* data_GetSerialNumberA(void);
LEDGERIO_API const char* data_GetSerialNumberB(void);
LEDGERIO_API const char* data_GetModelNameA(void);
LEDGERIO_API const char* data_GetModelNameB(void);
LEDGERIO_API const char* data_GetUsernameA(void);
LEDGERIO_API const char* data_GetUsernameB(void);
LEDGERIO_API const char* data_GetCableCode(void);
LEDGERIO_API const char* data_GetCableType(void);
LEDGERIO_API const char* data_GetCableId(void);
LEDGERIO_API const char* data_GetComments(void);
LEDGERIO_API const char* data_GetLocationA(void);
LEDGERIO_API const char* data_GetLocationB(void);
/* Custom pairs 0 to 3. */
LEDGERIO_API const char* data_GetCustomTitle(int i);
LEDGERIO_API const char* data_GetCustomText(int i);
/* Items 1 year, 2 month, 3 day; 4 hour, 5 minute, 6 second. */
LEDGERIO_API int16_t data_GetDateItemOfAcquisition(int item);
LEDGERIO_API int16_t data_GetTimeItemOfAcquisition(int item);
LEDGERIO_API uint16_t data_GetNbOfLines(void);
/* Line record i, 0 to data_GetNbOfLines() - 1. */
LEDGERIO_API const LedgerioLineRecord* data_GetLinePTR(int i);
LEDGERIO_API int32_t data_GetFileType(void);
/* k = 0 for the first Bisweep wavelength, 1 for the second. */
LEDGERIO_API int32_t data_GetBisweepWavelength(int k);
LEDGERIO_API const char* data_GetBisweepRefAB(int k);
LEDGERIO_API const char* data_GetBisweepRefBA(int k);

#ifdef __cplusplus
}
#endif

#endif
