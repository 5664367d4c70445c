/*
 * Collects protection-system boxes in a fixed-size list and extracts them from playlist key lines.
 * A key line is searched for its data URI, the quoted text is decoded into a stack buffer, and the
 * box goes to the add function, whose result is translated into a key-line result. The list holds
 * its entries inline, so clearing is one memset and freeing one g_free. It does no locking, so
 * callers that share a list between threads must serialise access.
 */
#include "gstdrminfo.h"

#include <string.h>

DrmInfoList *
drm_info_list_new (void)
{
  return g_new0 (DrmInfoList, 1);
}

void
drm_info_list_clear (DrmInfoList * list)
{
  if (list)
    memset (list, 0, sizeof (*list));
}

void
drm_info_list_free (DrmInfoList * list)
{
  g_free (list);
}

DrmInfoAddResult
drm_info_list_add_pssh (DrmInfoList * list, const guint8 * box, gsize len)
{
  const guint8 *uuid;
  DrmInfo *entry;
  guint i;

  if (len < DRM_INFO_MIN_PSSH_SIZE)
    return DRM_INFO_UUID_NOT_FOUND;
  if (len > DRM_INFO_PSSH_SIZE)
    return DRM_INFO_TOO_LONG;
  uuid = box + DRM_INFO_UUID_OFFSET;

  /* Searched before the capacity check, so a box already held is reported as a duplicate even when
     the list is full. */
  for (i = 0; i < list->count; i++) {
    entry = &list->entries[i];
    if (entry->pssh_len == len && memcmp (entry->pssh, box, len) == 0
        && memcmp (entry->uuid, uuid, DRM_INFO_UUID_SIZE) == 0)
      return DRM_INFO_DUPLICATE;
  }
  if (list->count >= DRM_INFO_MAX_COUNT)
    return DRM_INFO_FULL;

  entry = &list->entries[list->count++];
  /* Zeroes the box bytes past len, so a handler reading the fixed-size record sees no leftovers. */
  memset (entry, 0, sizeof (*entry));
  memcpy (entry->uuid, uuid, DRM_INFO_UUID_SIZE);
  memcpy (entry->pssh, box, len);
  entry->pssh_len = (guint32) len;
  return DRM_INFO_ADDED;
}

guint
drm_info_list_take_announcement (DrmInfoList * list)
{
  /* The count only grows until a clear zeroes both fields, so a difference means new entries. With
     3 announced and 5 held this returns 5, the total and not the 2 new ones. */
  if (list == NULL || list->count == 0 || list->count == list->announced)
    return 0;
  list->announced = list->count;
  return list->count;
}

static guint8
base64_value (gchar c)
{
  if (c >= 'A' && c <= 'Z')
    return (guint8) (c - 'A');
  if (c >= 'a' && c <= 'z')
    return (guint8) (c - 'a' + 26);
  if (c >= '0' && c <= '9')
    return (guint8) (c - '0' + 52);
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  /* Padding lands here too; the decoder subtracts it from the length afterwards. */
  return 0;
}

DrmBase64Result
drm_base64_decode (const gchar * src, gsize len, guint8 * out, gsize * out_len)
{
  gsize i, o = 0, pad = 0;

  if (len == 0 || len > DRM_INFO_PSSH_SIZE)
    return DRM_BASE64_BAD_LENGTH;
  if (len % 4 != 0)
    return DRM_BASE64_BAD_SIZE;

  /* Each group of four characters writes three bytes, padding included, which is why out needs the
     full 3 * len / 4. "QQ==" becomes 0x410000, so 41 00 00 is written and the two pad characters
     cut the length to 1. */
  for (i = 0; i < len; i += 4) {
    guint32 quad = ((guint32) base64_value (src[i]) << 18) |
        ((guint32) base64_value (src[i + 1]) << 12) |
        ((guint32) base64_value (src[i + 2]) << 6) |
        base64_value (src[i + 3]);
    out[o++] = (guint8) (quad >> 16);
    out[o++] = (guint8) (quad >> 8);
    out[o++] = (guint8) quad;
  }
  if (src[len - 1] == '=')
    pad++;
  if (src[len - 2] == '=')
    pad++;
  *out_len = o - pad;
  return DRM_BASE64_OK;
}

#define KEY_LINE_PREFIX "URI=\"data:text/plain;base64,"

DrmKeyLineResult
drm_info_parse_key_line (const gchar * line, DrmInfoList * list)
{
  const gchar *start, *end;
  guint8 box[DRM_INFO_PSSH_SIZE];
  gsize box_len = 0;

  start = strstr (line, KEY_LINE_PREFIX);
  if (start == NULL)
    return DRM_KEY_LINE_NO_DATA_URI;
  start += strlen (KEY_LINE_PREFIX);
  if (*start == '\0')
    return DRM_KEY_LINE_PSSH_NOT_FOUND;
  end = strchr (start, '"');
  if (end == NULL)
    return DRM_KEY_LINE_UNTERMINATED;

  /* Decoding precedes the list check, so malformed text is reported as such even without a list.
     The decoder accepts at most 2048 characters, giving 1536 bytes, which fit in box. */
  switch (drm_base64_decode (start, (gsize) (end - start), box, &box_len)) {
    case DRM_BASE64_BAD_LENGTH:
      return DRM_KEY_LINE_BAD_LENGTH;
    case DRM_BASE64_BAD_SIZE:
      return DRM_KEY_LINE_BAD_SIZE;
    case DRM_BASE64_OK:
      break;
  }
  if (list == NULL)
    return DRM_KEY_LINE_NO_LIST;

  /* Forty characters ending in "==" decode to 28 bytes, the smallest box accepted; 36 characters
     yield at most 27 and end as UUID_NOT_FOUND. */
  switch (drm_info_list_add_pssh (list, box, box_len)) {
    case DRM_INFO_ADDED:
      return DRM_KEY_LINE_ADDED;
    case DRM_INFO_DUPLICATE:
      return DRM_KEY_LINE_DUPLICATE;
    case DRM_INFO_FULL:
      return DRM_KEY_LINE_FULL;
    case DRM_INFO_UUID_NOT_FOUND:
    case DRM_INFO_TOO_LONG:
      break;
  }
  return DRM_KEY_LINE_UUID_NOT_FOUND;
}

const gchar *
drm_key_line_error_text (DrmKeyLineResult result)
{
  switch (result) {
    case DRM_KEY_LINE_PSSH_NOT_FOUND:
      return "base64 pssh not found";
    case DRM_KEY_LINE_BAD_LENGTH:
      return "parameter is err";
    case DRM_KEY_LINE_BAD_SIZE:
      return "src_size is err";
    case DRM_KEY_LINE_NO_LIST:
      return "drm_info is NULL";
    case DRM_KEY_LINE_UUID_NOT_FOUND:
      return "uuid not found";
    /* Covers lines without usable data as well as added, duplicate and full, so a dropped entry
       produces no log text. */
    default:
      return NULL;
  }
}
