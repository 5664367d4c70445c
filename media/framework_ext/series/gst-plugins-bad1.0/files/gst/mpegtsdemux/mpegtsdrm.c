/*
 * Reads from a descriptor which algorithm protects a stream, finds the key id and IV carried
 * inside its video payloads, and writes both into a protection structure. The descriptor parser
 * fills the state that mpegts_drm_process_pes reads; until drm_flag is set there, payloads leave
 * the key state untouched. The search steps from start code to start code, classifies each unit by
 * codec, and passes a CEI unit to the key id and IV readers once the next start code closes it.
 * Key state outlives a payload, so one without CEI keeps the last key id and IV.
 */
#include "mpegtsdrm.h"

#include <string.h>

/* exported: other libraries recognise CEI by them */
__attribute__ ((visibility ("default")))
const guint8 g_video_frame_arr[3] = { 0x00, 0x00, 0x01 };

__attribute__ ((visibility ("default")))
const guint8 g_user_registered_uuid[16] = {
  0x70, 0xc1, 0xdb, 0x9f, 0x66, 0xae, 0x41, 0x27,
  0xbf, 0xc0, 0xbb, 0x19, 0x81, 0x69, 0x4b, 0x66
};

#define STREAM_TYPE_H264 0x1B
#define STREAM_TYPE_HEVC 0x24
#define STREAM_TYPE_AVS_A 0xD4
#define STREAM_TYPE_AVS_B 0xD6
#define AVS_EXTENSION_START 0xB5

/* Algorithm table: what each code does to the encrypted flag (-1: keeps
 * it) and the cipher settings it selects (NULL: none). */
typedef struct
{
  /* TRUE and FALSE are 1 and 0, so the test for >= 0 in mpegts_drm_process_pes separates them from
     -1. */
  gint encrypted;
  const gchar *cipher_mode;
  guint crypt_byte_block;
  guint skip_byte_block;
} AlgoRow;

/* Indexed by the algorithm code masked with 0x0F, so the 16 rows cover every possible index and no
   range check is needed. */
static const AlgoRow algo_rows[16] = {
  [0] = {FALSE, NULL, 0, 0},
  [1] = {TRUE, "sm4s", 3, 9},
  [2] = {TRUE, "cbcs", 3, 9},
  [3] = {TRUE, "sm4c", 2, 0},
  [4] = {-1, NULL, 0, 0},
  [5] = {TRUE, "cbc1", 2, 0},
  [6] = {-1, NULL, 0, 0}, [7] = {-1, NULL, 0, 0}, [8] = {-1, NULL, 0, 0},
  [9] = {-1, NULL, 0, 0}, [10] = {-1, NULL, 0, 0}, [11] = {-1, NULL, 0, 0},
  [12] = {-1, NULL, 0, 0}, [13] = {-1, NULL, 0, 0}, [14] = {-1, NULL, 0, 0},
  [15] = {-1, NULL, 0, 0},
};

void
mpegts_drm_parse_descriptor_payload (const guint8 * payload, gsize len,
    MpegTSDrmState * state, DrmInfoList * list, GstDebugCategory * cat,
    GObject * obj)
{
  if (payload == NULL || len < 3)
    return;

  /* Set before the list and length checks, so the stream counts as protected even when its box
     cannot be recorded. */
  state->drm_flag = TRUE;
  state->video_algo = payload[0] & 0x0F;
  GST_CAT_DEBUG_OBJECT (cat, obj, "audio_algo:%d\n", payload[1] & 0x0F);

  if (list == NULL) {
    GST_CAT_ERROR_OBJECT (cat, obj, "drm_info is NULL");
    return;
  }
  /* The UUID starts at payload byte 14 and takes 16 bytes, so 30 is the shortest payload that
     holds it. */
  if (len < 30) {
    GST_CAT_ERROR_OBJECT (cat, obj, "uuid not found");
    return;
  }
  /* payload bytes 14..29 are the box's UUID (box bytes 12..27) */
  drm_info_list_add_pssh (list, payload + 2, len - 2);
}

static gboolean
is_start_code (const guint8 * data, gsize size, gsize p)
{
  /* The length test comes first and short-circuits, so no byte at or past size is read. */
  return p + 3 <= size && data[p] == 0 && data[p + 1] == 0 && data[p + 2] == 1;
}

/* The next start code at or after `from`, else `size`. */
static gsize
find_unit_end (const guint8 * data, gsize size, gsize from)
{
  gsize p;

  for (p = from; p + 3 <= size; p++)
    if (is_start_code (data, size, p))
      return p;
  return size;
}

/* Whether the UUID lies wholly in [from, end). */
static gboolean
find_uuid (const guint8 * data, gsize from, gsize end, gsize * at)
{
  gsize p;

  for (p = from; p + sizeof (g_user_registered_uuid) <= end; p++) {
    if (memcmp (data + p, g_user_registered_uuid,
            sizeof (g_user_registered_uuid)) == 0) {
      /* Written only on a match; callers that just need a yes or no pass NULL. */
      if (at)
        *at = p;
      return TRUE;
    }
  }
  return FALSE;
}

/* Reads the flag byte at k and sets *next to where the IV length byte should be. With k = 20 and
   flags 0xC0 the key id is bytes 21 to 36, the announced one is skipped, and *next is 53. The
   caller must ensure k < e. *next may lie beyond e, which gst_ts_demux_drm_get_iv checks before
   reading. */
static gboolean
gst_ts_demux_drm_get_key_id (MpegTSDrmKeyState * key, const guint8 * data,
    gsize k, gsize e, gsize * next, GstDebugCategory * cat, GObject * obj)
{
  guint8 flags = data[k];

  if (flags & 0x80) {
    if (k + 1 + MPEGTS_DRM_KEY_ID_SIZE > e) {
      GST_CAT_ERROR_OBJECT (cat, obj, "cei data too short\n");
      return FALSE;
    }
    memcpy (key->key_id, data + k + 1, MPEGTS_DRM_KEY_ID_SIZE);
    key->key_id_len = MPEGTS_DRM_KEY_ID_SIZE;
    *next = k + 1 + MPEGTS_DRM_KEY_ID_SIZE;
  } else {
    /* this unit is in the clear */
    key->encrypted = FALSE;
    *next = k + 1;
  }
  /* the next key id is announced ahead; not used here */
  if (flags & 0x40)
    *next += MPEGTS_DRM_KEY_ID_SIZE;
  return TRUE;
}

static gboolean
gst_ts_demux_drm_get_iv (MpegTSDrmKeyState * key, const guint8 * data,
    gsize at, gsize e, GstDebugCategory * cat, GObject * obj)
{
  guint iv_len;

  if (at >= e) {
    GST_CAT_ERROR_OBJECT (cat, obj, "cei data too short\n");
    return FALSE;
  }
  iv_len = data[at];
  /* The first test protects the fixed-size iv array, the second the input. A length of 0 passes
     both and leaves an empty IV. */
  if (iv_len > MPEGTS_DRM_IV_MAX_SIZE || at + 1 + iv_len > e) {
    GST_CAT_ERROR_OBJECT (cat, obj, "cei data too short\n");
    return FALSE;
  }
  memcpy (key->iv, data + at + 1, iv_len);
  key->iv_len = iv_len;
  return TRUE;
}

/* The CEI unit from its start code at c to the closing start code at e. */
static void
gst_ts_demux_drm_set_key_info (MpegTSDrmKeyState * key, const guint8 * pes,
    gsize c, gsize e, GstDebugCategory * cat, GObject * obj)
{
  guint8 *data;
  gsize k, next = 0;

  if (e <= c + 3) {
    GST_CAT_ERROR_OBJECT (cat, obj, "cei data too short\n");
    return;
  }
  data = g_try_malloc (e);
  if (data == NULL) {
    GST_CAT_ERROR_OBJECT (cat, obj, "g_malloc cei data failed\n");
    return;
  }
  /* The copy starts at payload offset 0, so c and e index it unchanged. */
  memcpy (data, pes, e);

  /* 0xB5 can only mean AVS here: as an H.264 header it gives type 21 and as an HEVC header type
     26, and neither is classified as CEI. The flag byte follows the start code, the 0xB5 and one
     more byte, hence c + 5. */
  if (data[c + 3] == AVS_EXTENSION_START) {
    k = c + 5;
  } else if (find_uuid (data, c, e, &k)) {
    k += sizeof (g_user_registered_uuid);
  } else {
    /* No UUID: k = e sends this case into the length error below. */
    k = e;
  }
  if (k >= e) {
    GST_CAT_ERROR_OBJECT (cat, obj, "cei data too short\n");
  } else if (gst_ts_demux_drm_get_key_id (key, data, k, e, &next, cat, obj)) {
    gst_ts_demux_drm_get_iv (key, data, next, e, cat, obj);
  }
  g_free (data);
}

typedef enum
{
  /* The walk goes on to the next start code. */
  UNIT_OTHER,
  UNIT_CEI,                     /* opens a candidate */
  UNIT_PICTURE,                 /* ends the walk */
} UnitKind;

static UnitKind
gst_ts_demux_drm_find_avs_cei_nal_unit (const guint8 * data, gsize n, gsize p,
    GstDebugCategory * cat, GObject * obj)
{
  guint8 h = data[p + 3];

  /* Must come before the range test below, because 0xB5 itself lies within 0x01 to 0xB7 and would
     end the walk as a picture. */
  if (h == AVS_EXTENSION_START && p + 4 < n && (data[p + 4] >> 4) == 0xD) {
    GST_CAT_DEBUG_OBJECT (cat, obj, "cei found, packet start pos:%d\n",
        (gint) p);
    return UNIT_CEI;
  }
  if (h >= 0x01 && h <= 0xB7 && h != 0xB0 && h != 0xB1) {
    GST_CAT_DEBUG_OBJECT (cat, obj, "avs frame found\n");
    return UNIT_PICTURE;
  }
  return UNIT_OTHER;
}

static UnitKind
gst_ts_demux_drm_find_hevc_cei_nal_unit (const guint8 * data, gsize n,
    gsize p, GstDebugCategory * cat, GObject * obj)
{
  /* The type is the six bits above the lowest one: header byte 0x4E gives 0x27, which is 39, a
     prefix SEI. */
  guint t = (data[p + 3] >> 1) & 0x3F;

  GST_CAT_DEBUG_OBJECT (cat, obj, "nal type=%x\n", t);
  if (t < 32) {
    GST_CAT_DEBUG_OBJECT (cat, obj, "h265 frame found\n");
    return UNIT_PICTURE;
  }
  /* The HEVC header takes two bytes, so the first SEI payload type is at p + 5; 5 is unregistered
     user data. The UUID search stops at the next start code, so a UUID in a later unit cannot mark
     this one. */
  if (t == 39 && p + 5 < n && data[p + 5] == 5
      && find_uuid (data, p + 5, find_unit_end (data, n, p + 5), NULL))
    return UNIT_CEI;
  return UNIT_OTHER;
}

static UnitKind
gst_ts_demux_drm_find_h264_cei_nal_unit (const guint8 * data, gsize n,
    gsize p, GstDebugCategory * cat, GObject * obj)
{
  guint t = data[p + 3] & 0x1F;

  GST_CAT_DEBUG_OBJECT (cat, obj, "nal type=%x\n", t);
  if (t >= 1 && t <= 5) {
    GST_CAT_DEBUG_OBJECT (cat, obj, "h264 frame found\n");
    return UNIT_PICTURE;
  }
  /* The H.264 header is a single byte, so the SEI payload type comes one byte earlier than in
     HEVC. */
  if (t == 6 && p + 4 < n && data[p + 4] == 5
      && find_uuid (data, p + 4, find_unit_end (data, n, p + 4), NULL))
    return UNIT_CEI;
  return UNIT_OTHER;
}

static void
gst_ts_demux_drm_find_cei_pos (MpegTSDrmKeyState * key, guint8 stream_type,
    const guint8 * data, gsize n, GstDebugCategory * cat, GObject * obj)
{
  gboolean open = FALSE;
  gsize candidate = 0, p;

  /* Leaves at least one byte after the three of the start code, so the classifiers can read p + 3
     unchecked. */
  for (p = 0; p + 3 < n; p++) {
    UnitKind kind;

    if (!is_start_code (data, n, p))
      continue;
    /* Whatever unit starts here closes the candidate, so this precedes classification; a picture
       directly after the CEI would otherwise end the walk before the key was read. Only the first
       CEI unit of a payload is used. */
    if (open) {
      GST_CAT_DEBUG_OBJECT (cat, obj,
          "cei found, packet start pos:%x end pos:%x\n", (guint) candidate,
          (guint) p);
      gst_ts_demux_drm_set_key_info (key, data, candidate, p, cat, obj);
      return;
    }
    if (stream_type == STREAM_TYPE_AVS_A || stream_type == STREAM_TYPE_AVS_B)
      kind = gst_ts_demux_drm_find_avs_cei_nal_unit (data, n, p, cat, obj);
    else if (stream_type == STREAM_TYPE_HEVC)
      kind = gst_ts_demux_drm_find_hevc_cei_nal_unit (data, n, p, cat, obj);
    else
      kind = gst_ts_demux_drm_find_h264_cei_nal_unit (data, n, p, cat, obj);
    if (kind == UNIT_PICTURE)
      return;
    if (kind == UNIT_CEI) {
      open = TRUE;
      candidate = p;
    }
  }
  /* no closed candidate: the key state stays */
}

void
mpegts_drm_process_pes (MpegTSDrmKeyState * key, const MpegTSDrmState * state,
    guint8 stream_type, const guint8 * data, gsize size,
    GstDebugCategory * cat, GObject * obj)
{
  const AlgoRow *row;

  if (!state->drm_flag)
    return;
  row = &algo_rows[state->video_algo & 0x0F];
  /* A unit in the clear sets the flag to FALSE for its own payload only. With algorithm 1, the
     next payload is marked encrypted again even if it has no CEI. This must run before the search,
     which may clear the flag. */
  if (row->encrypted >= 0)
    key->encrypted = row->encrypted;

  switch (stream_type) {
    case STREAM_TYPE_H264:
    case STREAM_TYPE_HEVC:
    case STREAM_TYPE_AVS_A:
    case STREAM_TYPE_AVS_B:
      break;
    default:
      key->encrypted = FALSE;
      return;
  }
  if (data != NULL)
    gst_ts_demux_drm_find_cei_pos (key, stream_type, data, size, cat, obj);
}

/* Returns a new 16-byte buffer owned by the caller. Shorter input is padded with zeros at the end:
   an 8-byte IV fills bytes 0 to 7 and leaves 8 to 15 zero. */
static GstBuffer *
padded_buffer (const guint8 * bytes, guint len)
{
  GstBuffer *buffer = gst_buffer_new_allocate (NULL, 16, NULL);

  gst_buffer_memset (buffer, 0, 0, 16);
  if (len > 0)
    gst_buffer_fill (buffer, 0, bytes, MIN (len, 16));
  return buffer;
}

/* Sets "encrypted" to TRUE without consulting key->encrypted. *structure must be NULL or a valid
   structure; a new one is stored there for the caller to own. */
void
mpegts_drm_update_protection (const MpegTSDrmKeyState * key, guint video_algo,
    GstStructure ** structure)
{
  const AlgoRow *row = &algo_rows[video_algo & 0x0F];
  GstBuffer *kid, *iv;

  if (*structure == NULL)
    *structure = gst_structure_new ("application/x-cenc", "iv_size",
        G_TYPE_UINT, key->iv_len, NULL);

  kid = padded_buffer (key->key_id, key->key_id_len);
  iv = padded_buffer (key->iv, key->iv_len);
  gst_structure_set (*structure, "encrypted", G_TYPE_BOOLEAN, TRUE,
      "kid", GST_TYPE_BUFFER, kid, "constant_iv_size", G_TYPE_UINT,
      key->iv_len, "iv", GST_TYPE_BUFFER, iv, NULL);
  /* The structure holds its own references, so the local ones are dropped here. */
  gst_buffer_unref (kid);
  gst_buffer_unref (iv);
  /* Codes without a cipher mode add no pattern or mode fields. */
  if (row->cipher_mode != NULL)
    gst_structure_set (*structure, "crypt_byte_block", G_TYPE_UINT,
        row->crypt_byte_block, "skip_byte_block", G_TYPE_UINT,
        row->skip_byte_block, "cipher-mode", G_TYPE_STRING, row->cipher_mode,
        NULL);
  gst_structure_set (*structure, "subsample_count", G_TYPE_UINT, 0, NULL);
}
