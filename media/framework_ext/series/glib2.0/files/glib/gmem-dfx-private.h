/* Calls into the platform's memory accounting hooks (see gmem.c). */
#ifndef __G_MEM_DFX_PRIVATE_H__
#define __G_MEM_DFX_PRIVATE_H__

#include "gtypes.h"

G_BEGIN_DECLS

/* The accounting library's switch ("GMemDfxSwitch": nonzero while
 * accounting is on), a byte that is always on for hooks without one, or
 * NULL while no hooks are present. */
G_GNUC_INTERNAL extern const unsigned char *g_mem_dfx_switch;

G_GNUC_INTERNAL void g_mem_dfx_alloc_hooked (gpointer mem, gsize size);
G_GNUC_INTERNAL void g_mem_dfx_free_hooked (gpointer mem);
G_GNUC_INTERNAL void g_mem_dfx_pool_alloc_hooked (gpointer mem, gsize alignment, gsize size);
G_GNUC_INTERNAL void g_mem_dfx_pool_free_hooked (gpointer mem);
G_GNUC_INTERNAL void g_mem_dfx_chain_free_hooked (gpointer chain, gsize next_offset);

/* Two loads and no call while accounting is off. */
static inline gboolean
g_mem_dfx_on (void)
{
  const unsigned char *on = __atomic_load_n (&g_mem_dfx_switch, __ATOMIC_RELAXED);
  return G_UNLIKELY (on != NULL && __atomic_load_n (on, __ATOMIC_RELAXED) != 0);
}

static inline void
g_mem_dfx_alloc (gpointer mem, gsize size)
{
  if (g_mem_dfx_on ())
    g_mem_dfx_alloc_hooked (mem, size);
}

static inline void
g_mem_dfx_free (gpointer mem)
{
  if (g_mem_dfx_on ())
    g_mem_dfx_free_hooked (mem);
}

static inline void
g_mem_dfx_pool_alloc (gpointer mem, gsize alignment, gsize size)
{
  if (g_mem_dfx_on ())
    g_mem_dfx_pool_alloc_hooked (mem, alignment, size);
}

static inline void
g_mem_dfx_pool_free (gpointer mem)
{
  if (g_mem_dfx_on ())
    g_mem_dfx_pool_free_hooked (mem);
}

static inline void
g_mem_dfx_chain_free (gpointer chain, gsize next_offset)
{
  if (g_mem_dfx_on ())
    g_mem_dfx_chain_free_hooked (chain, next_offset);
}

G_END_DECLS

#endif /* __G_MEM_DFX_PRIVATE_H__ */
