/* A C program that knows the runtime only by its published record layouts:
 * it declares them itself and checks the ordering of four dependent tasks,
 * a handle dependence and a named attribute. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef struct {
    void (*exec)(void*);
    void (*destroy)(void*);
    uint64_t reserve[2];
} header_t;

typedef struct {
    uint32_t type;
    const void* target;
} dependence_t;

typedef struct {
    uint32_t count;
    const dependence_t* entries;
} deps_t;

typedef struct {
    uint64_t storage[16];
} attr_t;

void* qrun_alloc_auto_managed_function_storage_base(int kind);
void qrun_submit_base(header_t* f, const deps_t* in_deps, const deps_t* out_deps, const attr_t* attr);
void* qrun_submit_h_base(header_t* f, const deps_t* in_deps, const deps_t* out_deps, const attr_t* attr);
void qrun_task_handle_destroy(void* handle);
void qrun_wait(void);
void qrun_wait_deps(const deps_t* deps);
int qrun_task_attr_init(attr_t* attr);
void qrun_task_attr_set_name(attr_t* attr, const char* name);
void qrun_task_attr_set_qos(attr_t* attr, int qos);
int qrun_task_attr_get_qos(const attr_t* attr);
void qrun_task_attr_destroy(attr_t* attr);
int SetQRUNLogLevel(int level);

typedef struct {
    header_t header;
    char name;
    int destroyed;
} step_t;

static char g_order[16];
static int g_len;
static int g_destroyed;

static void step_exec(void* p)
{
    step_t* s = (step_t*)p;
    /* Give a wrong order the chance to show. */
    for (volatile int i = 0; i < 200000; ++i) {
    }
    g_order[__atomic_fetch_add(&g_len, 1, __ATOMIC_SEQ_CST)] = s->name;
}

static void step_destroy(void* p)
{
    (void)p;
    __atomic_fetch_add(&g_destroyed, 1, __ATOMIC_SEQ_CST);
}

static header_t* make_step(char name)
{
    step_t* s = (step_t*)qrun_alloc_auto_managed_function_storage_base(0);
    s->header.exec = step_exec;
    s->header.destroy = step_destroy;
    s->name = name;
    return &s->header;
}

int main(void)
{
    SetQRUNLogLevel(0);
    int x = 0;
    dependence_t dx = {0, &x};
    deps_t xs = {1, &dx};
    qrun_submit_base(make_step('A'), NULL, &xs, NULL);
    qrun_submit_base(make_step('B'), &xs, NULL, NULL);
    qrun_submit_base(make_step('C'), NULL, &xs, NULL);
    qrun_submit_base(make_step('D'), &xs, NULL, NULL);
    qrun_wait();
    if (g_len != 4 || memcmp(g_order, "ABCD", 4) != 0 || g_destroyed != 4) {
        fprintf(stderr, "order %.*s, %d destroyed\n", g_len, g_order, g_destroyed);
        return 1;
    }

    attr_t attr;
    if (qrun_task_attr_init(&attr) != 0) {
        return 1;
    }
    qrun_task_attr_set_name(&attr, "c-task");
    qrun_task_attr_set_qos(&attr, 7);
    if (qrun_task_attr_get_qos(&attr) != 2) {
        fprintf(stderr, "qos conversion\n");
        return 1;
    }
    void* h = qrun_submit_h_base(make_step('E'), NULL, NULL, &attr);
    dependence_t dh = {1, h};
    deps_t hs = {1, &dh};
    qrun_submit_base(make_step('F'), &hs, NULL, NULL);
    qrun_wait_deps(&hs);
    qrun_task_handle_destroy(h);
    qrun_wait();
    qrun_task_attr_destroy(&attr);
    if (g_len != 6 || g_order[4] != 'E' || g_order[5] != 'F') {
        fprintf(stderr, "handle order %.*s\n", g_len, g_order);
        return 1;
    }
    printf("%.*s\n", g_len, g_order);
    return 0;
}
