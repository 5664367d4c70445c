/* Calls into the platform's memory accounting hooks (see gmem.c). */
#ifndef __G_MEM_DFX_PRIVATE_H__
#define __G_MEM_DFX_PRIVATE_H__

#include "gtypes.h"

G_BEGIN_DECLS

G_GNUC_INTERNAL void g_mem_dfx_alloc (gpointer mem, gsize size);
G_GNUC_INTERNAL void g_mem_dfx_free (gpointer mem);
G_GNUC_INTERNAL void g_mem_dfx_pool_alloc (gpointer mem, gsize alignment, gsize size);
G_GNUC_INTERNAL void g_mem_dfx_pool_free (gpointer mem);
G_GNUC_INTERNAL void g_mem_dfx_chain_free (gpointer chain, gsize next_offset);

G_END_DECLS

#endif /* __G_MEM_DFX_PRIVATE_H__ */
