/* DRM-info entries: key-system UUID plus protection-system box, collected
 * from MPEG-TS descriptors and HLS key lines and announced to applications
 * through "drm-info-updated". Plain data and GLib only, so the parsers can
 * be built on their own (fuzzing).
 *
 * DrmInfo layout (2068 bytes, read by offset by the signal's handlers):
 *   0     16 bytes    key-system UUID (box bytes 12..27)
 *   16    2048 bytes  protection-system box, from its size field on
 *   2064  guint32     number of meaningful box bytes (host order)
 */
#ifndef __GST_DRM_INFO_H__
#define __GST_DRM_INFO_H__

#include <glib.h>

G_BEGIN_DECLS

#define DRM_INFO_UUID_SIZE 16
#define DRM_INFO_PSSH_SIZE 2048
#define DRM_INFO_MAX_COUNT 64
/* box bytes 12..27 hold the key-system id */
#define DRM_INFO_UUID_OFFSET 12
#define DRM_INFO_MIN_PSSH_SIZE (DRM_INFO_UUID_OFFSET + DRM_INFO_UUID_SIZE)

typedef struct
{
  guint8 uuid[DRM_INFO_UUID_SIZE];
  guint8 pssh[DRM_INFO_PSSH_SIZE];
  guint32 pssh_len;
} DrmInfo;

G_STATIC_ASSERT (sizeof (DrmInfo) == 2068);
G_STATIC_ASSERT (G_STRUCT_OFFSET (DrmInfo, pssh_len) == 2064);

typedef struct
{
  DrmInfo entries[DRM_INFO_MAX_COUNT];
  guint count;
  guint announced;
} DrmInfoList;

typedef enum
{
  DRM_INFO_ADDED,
  DRM_INFO_DUPLICATE,
  DRM_INFO_FULL,
  DRM_INFO_UUID_NOT_FOUND,      /* box shorter than 28 bytes */
  DRM_INFO_TOO_LONG,            /* box longer than 2048 bytes */
} DrmInfoAddResult;

DrmInfoList *drm_info_list_new (void);
void drm_info_list_clear (DrmInfoList * list);
void drm_info_list_free (DrmInfoList * list);

/* Appends one protection-system box; its UUID is taken from the box. An
 * entry equal to an existing one is not added again; past 64 entries
 * further ones are dropped. */
DrmInfoAddResult drm_info_list_add_pssh (DrmInfoList * list,
    const guint8 * box, gsize len);

/* The count to announce now, recorded as announced; 0 when nothing is new
 * (no entries, or the count was announced already). */
guint drm_info_list_take_announcement (DrmInfoList * list);

typedef enum
{
  DRM_BASE64_OK,
  DRM_BASE64_BAD_LENGTH,        /* 0 or more than 2048 characters */
  DRM_BASE64_BAD_SIZE,          /* not a multiple of 4 */
} DrmBase64Result;

/* Standard alphabet with "=" padding; characters outside the alphabet count
 * as 0. `out` holds at least 3 * len / 4 bytes. */
DrmBase64Result drm_base64_decode (const gchar * src, gsize len,
    guint8 * out, gsize * out_len);

typedef enum
{
  DRM_KEY_LINE_NO_DATA_URI,     /* no base64 data URI: nothing to do */
  DRM_KEY_LINE_PSSH_NOT_FOUND,  /* the prefix ends the line */
  DRM_KEY_LINE_UNTERMINATED,    /* no closing quote: nothing to do */
  DRM_KEY_LINE_BAD_LENGTH,
  DRM_KEY_LINE_BAD_SIZE,
  DRM_KEY_LINE_NO_LIST,
  DRM_KEY_LINE_UUID_NOT_FOUND,
  DRM_KEY_LINE_ADDED,
  DRM_KEY_LINE_DUPLICATE,
  DRM_KEY_LINE_FULL,
} DrmKeyLineResult;

/* Takes the protection-system box out of an #EXT-X-KEY line whose URI is
 * "data:text/plain;base64,..." and adds it to `list` (may be NULL). */
DrmKeyLineResult drm_info_parse_key_line (const gchar * line,
    DrmInfoList * list);

/* The log text of a failed key line, or NULL when it is not logged. */
const gchar *drm_key_line_error_text (DrmKeyLineResult result);

G_END_DECLS

#endif
