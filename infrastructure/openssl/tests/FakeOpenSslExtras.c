/* Hand-written parts of the stand-in OpenSSL libraries: the functions that the
 * binding calls while it initialises and tears down, with counters the tests
 * read back through dlsym. */
#include <stddef.h>

typedef void (*LockingCallback)(int, int, const char*, int);
typedef unsigned long (*IdCallback)(void);

static LockingCallback g_locking;
static IdCallback g_id;
static int g_removed;

int SSL_library_init(void)
{
    return 1;
}

int CRYPTO_num_locks(void)
{
    return 4;
}

void CRYPTO_set_id_callback(IdCallback callback)
{
    g_id = callback;
}

void CRYPTO_set_locking_callback(LockingCallback callback)
{
    g_locking = callback;
}

void CRYPTO_THREADID_current(void* id)
{
    ((unsigned long*)id)[1] = g_id ? g_id() : 0;
}

unsigned long CRYPTO_THREADID_hash(const void* id)
{
    return ((const unsigned long*)id)[1];
}

void ERR_remove_thread_state(const void* id)
{
    (void)id;
    ++g_removed;
}

unsigned long SSL_CTX_set_options(void* context, unsigned long options)
{
    (void)context;
    return options * 2;
}

LockingCallback FakeLockingCallback(void)
{
    return g_locking;
}

int FakeRemovedThreadStates(void)
{
    return g_removed;
}
