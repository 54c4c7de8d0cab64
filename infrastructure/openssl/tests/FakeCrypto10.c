/* A stand-in for a 1.0.x crypto library: only the old names, with values the
 * binding tests recognise. */
#include <stddef.h>

static int g_destroyed;

void* EVP_MD_CTX_create(void)
{
    return (void*)0x5151;
}

void EVP_MD_CTX_destroy(void* ctx)
{
    g_destroyed += ctx == (void*)0x5151;
}

int FakeDestroyedCount(void)
{
    return g_destroyed;
}

int sk_num(const void* st)
{
    return st ? 7 : -1;
}

void* sk_value(const void* st, int i)
{
    return st ? (void*)(size_t)(0x100 + i) : NULL;
}

const char* SSLeay_version(int type)
{
    return type == 0 ? "OpenSSL 1.0.2u (fake)" : "other";
}

unsigned long ERR_get_error(void)
{
    return 0x1234;
}
