/* "mivohttpsrc": the network source the play bin's settings reach. Plain
 * HTTP/1.1 GET with Range over a socket; a dropped connection is retried
 * from the current offset until `reconnection-timeout` (microseconds)
 * expires, then the reconnection time-out flow is returned; `exit-block` 1
 * ends a blocked read. */
#define PACKAGE "mivo"
#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

GST_DEBUG_CATEGORY_STATIC (mivo_http_src_debug);
/* The GST_*_OBJECT and GST_ELEMENT_ERROR macros log to this category, which plugin_init has to
   initialise first. */
#define GST_CAT_DEFAULT mivo_http_src_debug

#define DEFAULT_RECONNECTION_TIMEOUT 3000000
/* The pause between attempts, 0.1 s, so an unreachable server is tried about ten times a second at
   most. */
#define RETRY_INTERVAL_US 100000
#define MAX_HEADER_SIZE 16384

/* State of one source element. create runs on the streaming thread and owns the socket, the offset
   and the body count; properties and unlock arrive from other threads and reach it through the
   atomic flags and wake_fd. start and stop bracket the life of wake_fd, while fd comes and goes
   with each connection. The URI strings are replaced under the object lock. */
typedef struct
{
  GstPushSrc parent;

  gchar *uri;
  gchar *host;
  gchar *port;
  gchar *path;

  guint reconnection_timeout;   /* microseconds */
  /* While this is 1, create returns flushing at once; start sets it back to 0. */
  gint exit_block;
  gint state_change;

  gint fd;
  /* Readable from the first wake until unlock_stop drains it, and -1 outside start and stop. */
  gint wake_fd;                 /* eventfd: unlock or exit-block */
  gboolean unlocking;
  /* Moves forward by what was received, so it is also the position a reconnect asks for in its
     Range header. */
  guint64 offset;               /* next byte to read */
  /* The size of the whole resource, not of one response. Set from the first response that has a
     length and kept across reconnects and seeks until start. */
  gint64 size;                  /* -1 unknown */
  /* Counts down as data arrives and returns to -1 when the connection is closed. */
  gint64 body_left;             /* bytes of the current response, -1 unknown */
} MivoHttpSrc;

typedef struct
{
  GstPushSrcClass parent_class;
} MivoHttpSrcClass;

enum
{
  PROP_0,
  PROP_LOCATION,
  PROP_RECONNECTION_TIMEOUT,
  PROP_EXIT_BLOCK,
  PROP_STATE_CHANGE,
};

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE ("src",
    GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

static void mivo_http_src_uri_init (gpointer iface, gpointer data);

GType mivo_http_src_get_type (void);
/* Also defines mivo_http_src_parent_class, which finalize needs to chain up. */
G_DEFINE_TYPE_WITH_CODE (MivoHttpSrc, mivo_http_src, GST_TYPE_PUSH_SRC,
    G_IMPLEMENT_INTERFACE (GST_TYPE_URI_HANDLER, mivo_http_src_uri_init));

/* Splits "http://host[:port]/path". */
static gboolean
mivo_http_src_set_uri (MivoHttpSrc * src, const gchar * uri, GError ** error)
{
  const gchar *rest, *slash, *colon;
  gchar *authority;

  if (uri == NULL || !g_str_has_prefix (uri, "http://")) {
    g_set_error (error, GST_URI_ERROR, GST_URI_ERROR_UNSUPPORTED_PROTOCOL,
        "not an http URI: %s", uri ? uri : "(null)");
    return FALSE;
  }
  rest = uri + strlen ("http://");
  slash = strchr (rest, '/');
  authority = slash ? g_strndup (rest, slash - rest) : g_strdup (rest);
  /* Host and path are pasted into the request as they are, where a space would split the request
     line and a line break would start a new header. User information before an @ is not supported. */
  if (*authority == '\0' || strpbrk (authority, "@ \r\n") != NULL
      || (slash && strpbrk (slash, " \r\n") != NULL)) {
    g_set_error (error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI,
        "bad http URI: %s", uri);
    g_free (authority);
    return FALSE;
  }
  /* All four strings change together under the lock, and only after the checks, so a rejected URI
     leaves the old one in place. */
  GST_OBJECT_LOCK (src);
  g_free (src->uri);
  g_free (src->host);
  g_free (src->port);
  g_free (src->path);
  src->uri = g_strdup (uri);
  /* For "example:8080" the host is "example" and the port "8080"; without a colon the port is 80.
     The port stays text because getaddrinfo takes it that way. */
  colon = strrchr (authority, ':');
  src->host = colon ? g_strndup (authority, colon - authority) :
      g_strdup (authority);
  src->port = g_strdup (colon ? colon + 1 : "80");
  src->path = g_strdup (slash ? slash : "/");
  GST_OBJECT_UNLOCK (src);
  g_free (authority);
  return TRUE;
}

static void
mivo_http_src_wake (MivoHttpSrc * src)
{
  guint64 one = 1;

  /* Callers set their flag before this write. If the streaming thread has just checked the flags,
     the write still ends its poll. Before start and after stop there is no eventfd and nothing to
     wake. */
  if (src->wake_fd >= 0 && write (src->wake_fd, &one, sizeof (one)) < 0)
    GST_WARNING_OBJECT (src, "wake failed: %s", g_strerror (errno));
}

static void
mivo_http_src_set_property (GObject * object, guint prop_id,
    const GValue * value, GParamSpec * pspec)
{
  MivoHttpSrc *src = (MivoHttpSrc *) object;

  switch (prop_id) {
    case PROP_LOCATION:
      /* With no place for an error, a bad URI set through the property is dropped silently and the
         old one stays. */
      mivo_http_src_set_uri (src, g_value_get_string (value), NULL);
      break;
    case PROP_RECONNECTION_TIMEOUT:
      src->reconnection_timeout = g_value_get_uint (value);
      break;
    case PROP_EXIT_BLOCK:
      /* Stored before the wake, so that the woken thread finds the new value. */
      g_atomic_int_set (&src->exit_block, g_value_get_int (value));
      GST_INFO_OBJECT (src, "exit-block %d", src->exit_block);
      if (src->exit_block == 1)
        mivo_http_src_wake (src);
      break;
    case PROP_STATE_CHANGE:
      src->state_change = g_value_get_int (value);
      GST_INFO_OBJECT (src, "state-change %d", src->state_change);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
      break;
  }
}

static void
mivo_http_src_get_property (GObject * object, guint prop_id, GValue * value,
    GParamSpec * pspec)
{
  MivoHttpSrc *src = (MivoHttpSrc *) object;

  switch (prop_id) {
    case PROP_LOCATION:
      GST_OBJECT_LOCK (src);
      /* The value takes its own copy, which has to be made before the lock is released, as set_uri
         frees the old string. */
      g_value_set_string (value, src->uri);
      GST_OBJECT_UNLOCK (src);
      break;
    case PROP_RECONNECTION_TIMEOUT:
      g_value_set_uint (value, src->reconnection_timeout);
      break;
    case PROP_EXIT_BLOCK:
      g_value_set_int (value, src->exit_block);
      break;
    case PROP_STATE_CHANGE:
      g_value_set_int (value, src->state_change);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
      break;
  }
}

static void
mivo_http_src_close (MivoHttpSrc * src)
{
  if (src->fd >= 0)
    close (src->fd);
  /* Being -1 is what makes create connect again, and it lets this function be called twice without
     harm. */
  src->fd = -1;
  src->body_left = -1;
}

/* Waits for `fd` to be readable; FALSE when woken (unlock, exit-block). */
static gboolean
mivo_http_src_wait (MivoHttpSrc * src, short events)
{
  struct pollfd fds[2] = { {src->fd, events, 0}, {src->wake_fd, POLLIN, 0} };

  for (;;) {
    /* Checked before each poll, since the poll has no time-out and a flag raised earlier should
       end the wait at once. */
    if (g_atomic_int_get (&src->unlocking)
        || g_atomic_int_get (&src->exit_block) == 1)
      return FALSE;
    if (poll (fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return FALSE;
    }
    /* Looked at before the socket, so a wake wins when both are ready. */
    if (fds[1].revents)
      return FALSE;
    /* Any event counts, including a hang-up or an error; the recv that follows then reports what
       happened. */
    if (fds[0].revents)
      return TRUE;
  }
}

/* How an attempt ended, which decides what create does: read, sleep and try again, return an
   error, or return flushing. */
typedef enum
{
  CONNECT_OK,
  CONNECT_RETRY,                /* the server is not reachable: try again */
  CONNECT_FAILED,               /* a bad response: an error */
  CONNECT_WOKEN,
} ConnectResult;

/* Parses the status line and headers; Content-Length and Content-Range
 * give the size. */
static ConnectResult
mivo_http_src_parse_header (MivoHttpSrc * src, gchar * header)
{
  /* Splits a copy, so the header buffer is not changed. The lines must be freed on each way out. */
  gchar **lines = g_strsplit (header, "\r\n", -1);
  guint status = 0;
  gint64 length = -1;
  guint i;

  /* The minor version is matched but not stored, so one conversion is a full match: "HTTP/1.1 206
     Partial Content" gives 206. */
  if (lines[0] == NULL || sscanf (lines[0], "HTTP/1.%*u %u", &status) != 1) {
    GST_ELEMENT_ERROR (src, RESOURCE, READ, ("Bad HTTP response"),
        ("status line: %s", lines[0] ? lines[0] : ""));
    g_strfreev (lines);
    return CONNECT_FAILED;
  }
  for (i = 1; lines[i] != NULL; i++) {
    if (g_ascii_strncasecmp (lines[i], "Content-Length:", 15) == 0)
      length = g_ascii_strtoll (lines[i] + 15, NULL, 10);
  }
  g_strfreev (lines);
  if (status != 200 && status != 206) {
    GST_ERROR_OBJECT (src, "HTTP status %u for %s", status, src->uri);
    GST_ELEMENT_ERROR (src, RESOURCE, NOT_FOUND, ("HTTP error %u", status),
        ("%s", src->uri));
    return CONNECT_FAILED;
  }
  /* A 200 carries the resource from its first byte. Accepting it at a later offset would push the
     wrong bytes downstream; at offset 0 it is as good as a 206. */
  if (status == 200 && src->offset > 0) {
    GST_ELEMENT_ERROR (src, RESOURCE, SEEK, ("Server ignored the range"),
        ("%s", src->uri));
    return CONNECT_FAILED;
  }
  src->body_left = length;
  /* The length covers only what is left from the offset: 500 bytes from offset 1000 mean a
     resource of 1500. Later responses do not change a size already known. */
  if (length >= 0 && src->size < 0)
    src->size = (gint64) src->offset + length;
  return CONNECT_OK;
}

/* Expects fd to be -1, as create ensures. On success the socket stands at the first body byte; on
   each other result it is closed again. */
static ConnectResult
mivo_http_src_connect (MivoHttpSrc * src)
{
  struct addrinfo hints = { 0 }, *addresses = NULL, *a;
  /* One byte more than the limit, for the terminator that the parser's string functions need. */
  gchar *request, header[MAX_HEADER_SIZE + 1];
  gsize used = 0;
  ConnectResult result = CONNECT_RETRY;

  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo (src->host, src->port, &hints, &addresses) != 0)
    return CONNECT_RETRY;
  /* Tries the addresses in order and stops at the first that connects; a failed one is closed,
     which sets fd back to -1 and lets the loop go on. */
  for (a = addresses; a && src->fd < 0; a = a->ai_next) {
    src->fd = socket (a->ai_family, a->ai_socktype | SOCK_CLOEXEC,
        a->ai_protocol);
    if (src->fd >= 0 && connect (src->fd, a->ai_addr, a->ai_addrlen) != 0)
      mivo_http_src_close (src);
  }
  freeaddrinfo (addresses);
  if (src->fd < 0)
    return CONNECT_RETRY;

  /* The range is open-ended and is sent even from offset 0. Connection: close makes the server end
     the connection after the body, which marks the end when no length is given. */
  request = g_strdup_printf ("GET %s HTTP/1.1\r\nHost: %s\r\n"
      "Range: bytes=%" G_GUINT64_FORMAT "-\r\nConnection: close\r\n\r\n",
      src->path, src->host, src->offset);
  /* MSG_NOSIGNAL turns a write to a closed connection into an error return; the default SIGPIPE
     would end the process. */
  if (send (src->fd, request, strlen (request), MSG_NOSIGNAL) < 0) {
    g_free (request);
    mivo_http_src_close (src);
    return CONNECT_RETRY;
  }
  g_free (request);

  /* the header, byte by byte so the body stays in the socket */
  while (used < MAX_HEADER_SIZE) {
    ssize_t n;

    if (!mivo_http_src_wait (src, POLLIN)) {
      result = CONNECT_WOKEN;
      break;
    }
    n = recv (src->fd, header + used, 1, 0);
    /* A connection that ends inside the header leaves the result at CONNECT_RETRY, so it is
       handled like an unreachable server. */
    if (n <= 0)
      break;
    used++;
    /* The blank line ends the header. At least four bytes are needed before looking back four. */
    if (used >= 4 && memcmp (header + used - 4, "\r\n\r\n", 4) == 0) {
      header[used] = '\0';
      result = mivo_http_src_parse_header (src, header);
      break;
    }
  }
  if (used >= MAX_HEADER_SIZE) {
    GST_ELEMENT_ERROR (src, RESOURCE, READ, ("HTTP header too long"),
        ("%s", src->uri));
    result = CONNECT_FAILED;
  }
  if (result != CONNECT_OK)
    mivo_http_src_close (src);
  return result;
}

/* Returns one buffer of whatever a single recv gives, up to the block size. Each pass of the loop
   either returns or goes round after a failed attempt or a dropped connection, so retries stay
   inside one call. */
static GstFlowReturn
mivo_http_src_create (GstPushSrc * psrc, GstBuffer ** outbuf)
{
  MivoHttpSrc *src = (MivoHttpSrc *) psrc;
  guint blocksize = gst_base_src_get_blocksize (GST_BASE_SRC (src));
  /* -1 until the first failed attempt. It is local, so each call that has to retry gets the full
     time-out. */
  gint64 deadline = -1;

  for (;;) {
    GstMapInfo map;
    GstBuffer *buffer;
    ssize_t n;

    if (g_atomic_int_get (&src->exit_block) == 1
        || g_atomic_int_get (&src->unlocking))
      return GST_FLOW_FLUSHING;
    /* Tested before connecting, as a request starting at or beyond the end would ask for an empty
       range. */
    if (src->size >= 0 && (gint64) src->offset >= src->size)
      return GST_FLOW_EOS;

    if (src->fd < 0) {
      switch (mivo_http_src_connect (src)) {
        case CONNECT_OK:
          break;
        case CONNECT_FAILED:
          /* The error message has already been posted while the header was handled; only the flow
             value is needed here. */
          return GST_FLOW_ERROR;
        case CONNECT_WOKEN:
          return GST_FLOW_FLUSHING;
        case CONNECT_RETRY:{
          gint64 now = g_get_monotonic_time ();

          if (deadline < 0)
            deadline = now + src->reconnection_timeout;
          /* With a time-out of 250000 and attempts that fail instantly, the sleeps are 100000,
             100000 and 50000, and the fourth failure gives up. A time-out of 0 gives up on the
             first. */
          if (now >= deadline) {
            GST_WARNING_OBJECT (src, "reconnection timed out for %s",
                src->uri);
            return GST_BASE_SRC_FLOW_RECONNECTION_TIMEOUT;
          }
          g_usleep (MIN (RETRY_INTERVAL_US, deadline - now));
          continue;
        }
      }
    }

    if (!mivo_http_src_wait (src, POLLIN))
      return GST_FLOW_FLUSHING;
    buffer = gst_buffer_new_allocate (NULL, blocksize, NULL);
    gst_buffer_map (buffer, &map, GST_MAP_WRITE);
    n = recv (src->fd, map.data, blocksize, 0);
    gst_buffer_unmap (buffer, &map);
    if (n > 0) {
      /* recv often returns less than the block size, and the unused tail must not go downstream. */
      gst_buffer_resize (buffer, 0, n);
      GST_BUFFER_OFFSET (buffer) = src->offset;
      src->offset += n;
      GST_BUFFER_OFFSET_END (buffer) = src->offset;
      if (src->body_left > 0)
        src->body_left -= MIN (src->body_left, n);
      *outbuf = buffer;
      return GST_FLOW_OK;
    }
    gst_buffer_unref (buffer);
    /* With a size known, an early end falls through to the reconnect below; a body that is
       complete gets there too, and the size check at the top of the loop then returns EOS. */
    if (src->body_left < 0 && src->size < 0) {
      /* no length given: the end of the connection ends the body */
      mivo_http_src_close (src);
      return GST_FLOW_EOS;
    }
    /* the connection dropped early: reconnect from the offset */
    GST_INFO_OBJECT (src, "connection dropped at %" G_GUINT64_FORMAT,
        src->offset);
    mivo_http_src_close (src);
  }
}

static gboolean
mivo_http_src_start (GstBaseSrc * bsrc)
{
  MivoHttpSrc *src = (MivoHttpSrc *) bsrc;

  /* set_uri fills host along with the other strings, so this one test covers a URI that was never
     set. */
  if (src->host == NULL) {
    GST_ELEMENT_ERROR (src, RESOURCE, NOT_FOUND, ("No URI set"), (NULL));
    return FALSE;
  }
  /* Non-blocking because unlock_stop reads it even when nobody has written, and that read must not
     hang. */
  src->wake_fd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
  /* A restarted element begins at the first byte and learns the size again, since the URI may have
     changed. */
  src->offset = 0;
  src->size = -1;
  src->exit_block = 0;
  return src->wake_fd >= 0;
}

static gboolean
mivo_http_src_stop (GstBaseSrc * bsrc)
{
  MivoHttpSrc *src = (MivoHttpSrc *) bsrc;

  mivo_http_src_close (src);
  if (src->wake_fd >= 0)
    close (src->wake_fd);
  src->wake_fd = -1;
  return TRUE;
}

static gboolean
mivo_http_src_unlock (GstBaseSrc * bsrc)
{
  MivoHttpSrc *src = (MivoHttpSrc *) bsrc;

  /* The flag goes up before the wake, so create sees it both when it is blocked in poll and when
     it is between two waits. */
  g_atomic_int_set (&src->unlocking, TRUE);
  mivo_http_src_wake (src);
  return TRUE;
}

static gboolean
mivo_http_src_unlock_stop (GstBaseSrc * bsrc)
{
  MivoHttpSrc *src = (MivoHttpSrc *) bsrc;
  guint64 drained;

  g_atomic_int_set (&src->unlocking, FALSE);
  /* One read resets the counter however many wakes were written. Left undrained, it would make the
     next wait return at once. */
  if (src->wake_fd >= 0 && read (src->wake_fd, &drained, sizeof (drained)) < 0)
    GST_LOG_OBJECT (src, "nothing to drain");
  return TRUE;
}

static gboolean
mivo_http_src_get_size (GstBaseSrc * bsrc, guint64 * size)
{
  MivoHttpSrc *src = (MivoHttpSrc *) bsrc;

  /* Until a response has given a length the base class is told that the size is unknown. */
  if (src->size < 0)
    return FALSE;
  *size = src->size;
  return TRUE;
}

static gboolean
mivo_http_src_is_seekable (GstBaseSrc * bsrc)
{
  /* Holds before any connection exists, so it is not yet known whether the server honours ranges;
     if it does not, the response to a later offset ends in an error. */
  return TRUE;
}

static gboolean
mivo_http_src_do_seek (GstBaseSrc * bsrc, GstSegment * segment)
{
  MivoHttpSrc *src = (MivoHttpSrc *) bsrc;

  if (segment->format != GST_FORMAT_BYTES)
    return FALSE;
  /* A seek to the current offset, such as the first one to 0, keeps the connection. Any other
     drops it, and the next create asks for the new range. */
  if ((guint64) segment->start != src->offset) {
    mivo_http_src_close (src);
    src->offset = segment->start;
  }
  return TRUE;
}

static void
mivo_http_src_finalize (GObject * object)
{
  MivoHttpSrc *src = (MivoHttpSrc *) object;

  g_free (src->uri);
  g_free (src->host);
  g_free (src->port);
  g_free (src->path);
  /* The parent frees the rest of the object, so chaining up has to come last. */
  G_OBJECT_CLASS (mivo_http_src_parent_class)->finalize (object);
}

static void
mivo_http_src_class_init (MivoHttpSrcClass * klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS (klass);
  GstBaseSrcClass *base_class = GST_BASE_SRC_CLASS (klass);

  object_class->set_property = mivo_http_src_set_property;
  object_class->get_property = mivo_http_src_get_property;
  object_class->finalize = mivo_http_src_finalize;

  g_object_class_install_property (object_class, PROP_LOCATION,
      g_param_spec_string ("location", "Location", "The http URI to read",
          NULL, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  /* the blurb says seconds; the play bin's values are microseconds */
  g_object_class_install_property (object_class, PROP_RECONNECTION_TIMEOUT,
      g_param_spec_uint ("reconnection-timeout", "Reconnection-timeout",
          "Value in seconds to timeout reconnection", 0, 3600000000,
          DEFAULT_RECONNECTION_TIMEOUT,
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (object_class, PROP_EXIT_BLOCK,
      g_param_spec_int ("exit-block", "EXIT BLOCK", "souphttpsrc exit block",
          0, G_MAXINT, 0, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_property (object_class, PROP_STATE_CHANGE,
      g_param_spec_int ("state-change", "state-change from adaptive-demux",
          "state-change from adaptive-demux", 0, G_MAXINT, 0,
          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));

  gst_element_class_add_static_pad_template (element_class, &src_template);
  gst_element_class_set_static_metadata (element_class, "HTTP source",
      "Source/Network", "Reads an http URI with reconnection", "Mivo");

  base_class->start = mivo_http_src_start;
  base_class->stop = mivo_http_src_stop;
  base_class->unlock = mivo_http_src_unlock;
  base_class->unlock_stop = mivo_http_src_unlock_stop;
  base_class->get_size = mivo_http_src_get_size;
  base_class->is_seekable = mivo_http_src_is_seekable;
  base_class->do_seek = mivo_http_src_do_seek;
  GST_PUSH_SRC_CLASS (klass)->create = mivo_http_src_create;
}

static void
mivo_http_src_init (MivoHttpSrc * src)
{
  /* Instance memory starts zeroed, and 0 is a valid descriptor, so both have to be marked closed
     before anything tests or closes them. */
  src->fd = -1;
  src->wake_fd = -1;
  src->size = -1;
  src->body_left = -1;
  src->reconnection_timeout = DEFAULT_RECONNECTION_TIMEOUT;
  /* Offsets, sizes and seeks are in bytes, which is also the one format do_seek accepts. */
  gst_base_src_set_format (GST_BASE_SRC (src), GST_FORMAT_BYTES);
}

static GstURIType
mivo_http_src_uri_get_type (GType type)
{
  return GST_URI_SRC;
}

static const gchar *const *
mivo_http_src_uri_get_protocols (GType type)
{
  static const gchar *protocols[] = { "http", NULL };
  return protocols;
}

static gchar *
mivo_http_src_uri_get_uri (GstURIHandler * handler)
{
  MivoHttpSrc *src = (MivoHttpSrc *) handler;
  gchar *uri;

  GST_OBJECT_LOCK (src);
  /* The caller frees the returned string, and the copy is made under the lock because another
     thread may be replacing the URI. */
  uri = g_strdup (src->uri);
  GST_OBJECT_UNLOCK (src);
  return uri;
}

static gboolean
mivo_http_src_uri_set_uri (GstURIHandler * handler, const gchar * uri,
    GError ** error)
{
  return mivo_http_src_set_uri ((MivoHttpSrc *) handler, uri, error);
}

static void
mivo_http_src_uri_init (gpointer iface, gpointer data)
{
  GstURIHandlerInterface *uri = iface;

  uri->get_type = mivo_http_src_uri_get_type;
  uri->get_protocols = mivo_http_src_uri_get_protocols;
  uri->get_uri = mivo_http_src_uri_get_uri;
  uri->set_uri = mivo_http_src_uri_set_uri;
}

static gboolean
plugin_init (GstPlugin * plugin)
{
  GST_DEBUG_CATEGORY_INIT (mivo_http_src_debug, "mivohttpsrc", 0,
      "HTTP source");
  /* One above primary, so that a lookup by URI prefers this element to an http source ranked
     primary. */
  return gst_element_register (plugin, "mivohttpsrc", GST_RANK_PRIMARY + 1,
      mivo_http_src_get_type ());
}

GST_PLUGIN_DEFINE (GST_VERSION_MAJOR, GST_VERSION_MINOR, mivohttpsrc,
    "HTTP source with reconnection", plugin_init, "1.22", "LGPL", "mivo",
    "https://mivo.invalid")
