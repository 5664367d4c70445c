/* Protected MPEG-TS: the 0xC0 private descriptor of the program map table
 * and the content-encryption information (CEI) carried in-band in H.264,
 * HEVC and AVS video. The parsers work on plain bytes; the demuxer passes
 * its debug category and object for the log lines. */
#ifndef __MPEGTS_DRM_H__
#define __MPEGTS_DRM_H__

#include <gst/gst.h>

#include "gstdrminfo.h"

G_BEGIN_DECLS

#define MPEGTS_DRM_DESCRIPTOR_TAG 0xC0
#define MPEGTS_DRM_KEY_ID_SIZE 16
#define MPEGTS_DRM_IV_MAX_SIZE 16

/* start-code prefix and the UUID marking CEI in H.264 and HEVC SEI */
extern const guint8 g_video_frame_arr[3];
extern const guint8 g_user_registered_uuid[16];

/* What the program map table said. */
typedef struct
{
  gboolean drm_flag;
  guint video_algo;             /* 4 bits */
} MpegTSDrmState;

/* Key state of one demuxer, kept across packets. */
typedef struct
{
  gboolean encrypted;
  guint8 key_id[MPEGTS_DRM_KEY_ID_SIZE];
  guint key_id_len;
  guint8 iv[MPEGTS_DRM_IV_MAX_SIZE];
  guint iv_len;
} MpegTSDrmKeyState;

/* One 0xC0 descriptor payload (after tag and length). Sets the DRM flag and
 * algorithm for a payload of 3 bytes or more and adds its box (payload byte
 * 2 on) to `list` (may be NULL). */
void mpegts_drm_parse_descriptor_payload (const guint8 * payload, gsize len,
    MpegTSDrmState * state, DrmInfoList * list, GstDebugCategory * cat,
    GObject * obj);

/* The CEI search over one PES payload of a stream: re-arms the encrypted
 * flag from the algorithm, then for video stream types walks the payload
 * and takes key id and IV from a CEI unit that precedes the picture data. */
void mpegts_drm_process_pes (MpegTSDrmKeyState * key,
    const MpegTSDrmState * state, guint8 stream_type, const guint8 * data,
    gsize size, GstDebugCategory * cat, GObject * obj);

/* Creates or updates the "application/x-cenc" structure from the key
 * state and algorithm. */
void mpegts_drm_update_protection (const MpegTSDrmKeyState * key,
    guint video_algo, GstStructure ** structure);

G_END_DECLS

#endif
