/* Test program of the task runtime.
 *   qrun_demo deps     W(x) R(x) W(x) R(x) in order: prints A B C D
 *   qrun_demo fib N    Fibonacci by nested tasks that wait for their children
 *   qrun_demo crash    a task faults (SIGSEGV) while others wait: the black
 *                      box dumps to the log, then the process dies of it
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "qrun/sync.h"
#include "qrun/task.h"

typedef struct {
    qrun_function_header_t header;
    void (*body)(void*);
    void* arg;
} closure_t;

static void closure_exec(void* storage)
{
    closure_t* c = (closure_t*)storage;
    c->body(c->arg);
}

static void submit_named(void (*body)(void*), void* arg, const qrun_deps_t* ins, const qrun_deps_t* outs,
                         const char* name)
{
    closure_t* c = (closure_t*)qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_general);
    c->header.exec = closure_exec;
    c->header.destroy = NULL;
    c->body = body;
    c->arg = arg;
    qrun_task_attr_t attr;
    qrun_task_attr_init(&attr);
    if (name != NULL) {
        qrun_task_attr_set_name(&attr, name);
    }
    qrun_submit_base(&c->header, ins, outs, &attr);
    qrun_task_attr_destroy(&attr);
}

static void submit(void (*body)(void*), void* arg, const qrun_deps_t* ins, const qrun_deps_t* outs)
{
    submit_named(body, arg, ins, outs, NULL);
}

static int x;
static char order[8];
static int orderLen;

static void step(void* arg)
{
    order[orderLen++] = *(const char*)arg;
}

static int run_deps(void)
{
    static const char names[] = "ABCD";
    qrun_dependence_t dep = {qrun_dependence_data, &x};
    qrun_deps_t xs = {1, &dep};
    for (int i = 0; i < 4; ++i) {
        /* even steps write x, odd steps read it */
        submit(step, (void*)&names[i], (i % 2) ? &xs : NULL, (i % 2) ? NULL : &xs);
    }
    qrun_wait();
    for (int i = 0; i < orderLen; ++i) {
        printf(i ? " %c" : "%c", order[i]);
    }
    printf("\n");
    return strncmp(order, "ABCD", 4) == 0 ? 0 : 1;
}

typedef struct {
    int n;
    long result;
} fib_t;

static long fib_serial(int n)
{
    return n < 2 ? n : fib_serial(n - 1) + fib_serial(n - 2);
}

static void fib_task(void* arg)
{
    fib_t* f = (fib_t*)arg;
    if (f->n < 20) {
        f->result = fib_serial(f->n);
        return;
    }
    fib_t a = {f->n - 1, 0};
    fib_t b = {f->n - 2, 0};
    submit(fib_task, &a, NULL, NULL);
    submit(fib_task, &b, NULL, NULL);
    qrun_wait();
    f->result = a.result + b.result;
}

static int run_fib(int n)
{
    fib_t f = {n, 0};
    submit(fib_task, &f, NULL, NULL);
    qrun_wait();
    printf("%ld\n", f.result);
    return 0;
}

#define CRASH_WAITERS 2

static qrun_mutex_t crashLock;
static qrun_cond_t crashCond;
static int crashWaiting;
static int crashData;

static void crash_waiter(void* arg)
{
    (void)arg;
    qrun_mutex_lock(&crashLock);
    ++crashWaiting;
    for (;;) {
        qrun_cond_wait(&crashCond, &crashLock); /* never signalled */
    }
}

static void crash_dependent(void* arg)
{
    (void)arg;
}

static void crash_faulter(void* arg)
{
    volatile int* page = (volatile int*)arg;
    for (;;) {
        qrun_mutex_lock(&crashLock);
        /* the waiters hold the lock until they are queued on the condition */
        int ready = crashWaiting == CRASH_WAITERS;
        qrun_mutex_unlock(&crashLock);
        if (ready) {
            break;
        }
        qrun_usleep(1000);
    }
    *page = 1;
}

static int run_crash(void)
{
    /* an inaccessible page rather than a null pointer: a plain SIGSEGV
       that no pointer check turns into something else */
    void* page = mmap(NULL, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        perror("mmap");
        return 1;
    }
    qrun_mutex_init(&crashLock, NULL);
    qrun_cond_init(&crashCond, NULL);
    qrun_dependence_t dep = {qrun_dependence_data, &crashData};
    qrun_deps_t data = {1, &dep};
    submit_named(crash_waiter, NULL, NULL, &data, "crash_waiter");
    submit_named(crash_waiter, NULL, NULL, NULL, "crash_waiter");
    submit_named(crash_dependent, NULL, &data, NULL, "crash_dependent");
    submit_named(crash_faulter, page, NULL, NULL, "crash_faulter");
    qrun_wait();
    fprintf(stderr, "crash: the fault did not end the process\n");
    return 1;
}

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "deps") == 0) {
        return run_deps();
    }
    if (argc >= 3 && strcmp(argv[1], "fib") == 0) {
        int n = atoi(argv[2]);
        if (n < 0 || n > 60) {
            fprintf(stderr, "fib: N must be 0..60\n");
            return 2;
        }
        return run_fib(n);
    }
    if (argc >= 2 && strcmp(argv[1], "crash") == 0) {
        return run_crash();
    }
    fprintf(stderr, "usage: %s deps | fib N | crash\n", argv[0]);
    return 2;
}
