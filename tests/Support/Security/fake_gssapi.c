/* A stand-in GSS-API library for the tests: the twelve functions the wrapper resolves, with
 * behaviour the test steers through kadro_fake_gss_set and counts of what is still allocated,
 * so that paths a real KDC does not take (a context completed without mutual authentication,
 * an acceptor that needs several steps, failing name look-ups) can be checked. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint32_t OM_uint32;
typedef struct
{
    size_t length;
    void* value;
} buffer_desc;
typedef struct
{
    char* text;
} fake_name;
typedef struct
{
    char* text;
} fake_cred;
typedef struct
{
    int steps;
} fake_ctx;

enum
{
    FAKE_INIT_RET_FLAGS = 0, /* flags the initiator reports on completion */
    FAKE_INIT_STEPS = 1,     /* initiator calls until complete */
    FAKE_ACCEPT_STEPS = 2,   /* acceptor calls until complete */
    FAKE_FAIL_DISPLAY_STATUS = 3,
    FAKE_FAIL_INQUIRE_CRED = 4,
    FAKE_FAIL_DISPLAY_NAME = 5,
    FAKE_FAIL_INQUIRE_CONTEXT = 6,
    FAKE_LAST_REQ_FLAGS = 7, /* read only: flags of the last initiator call */
    FAKE_LIVE_OBJECTS = 8,   /* read only: names, credentials, contexts and buffers alive */
    FAKE_KEYS = 9
};

static OM_uint32 g_values[FAKE_KEYS] = {0, 1, 1, 0, 0, 0, 0, 0, 0};

void kadro_fake_gss_set(int key, OM_uint32 value)
{
    g_values[key] = value;
}
OM_uint32 kadro_fake_gss_get(int key)
{
    return g_values[key];
}
void kadro_fake_gss_reset(void)
{
    OM_uint32 live = g_values[FAKE_LIVE_OBJECTS];
    memset(g_values, 0, sizeof(g_values));
    g_values[FAKE_INIT_STEPS] = 1;
    g_values[FAKE_ACCEPT_STEPS] = 1;
    g_values[FAKE_LIVE_OBJECTS] = live;
}

static void* fake_alloc(size_t size)
{
    ++g_values[FAKE_LIVE_OBJECTS];
    return calloc(1, size);
}
static void fake_free(void* p)
{
    if (p)
    {
        --g_values[FAKE_LIVE_OBJECTS];
        free(p);
    }
}

static void fill(buffer_desc* out, const char* text)
{
    out->length = strlen(text);
    out->value = fake_alloc(out->length + 1);
    memcpy(out->value, text, out->length);
}

static fake_name* make_name(const char* text)
{
    fake_name* n = fake_alloc(sizeof(*n));
    n->text = strdup(text);
    return n;
}

OM_uint32 gss_import_name(OM_uint32* minor, buffer_desc* in, void* type, fake_name** out)
{
    (void)type;
    char text[256];
    size_t len = in->length < sizeof(text) - 1 ? in->length : sizeof(text) - 1;
    memcpy(text, in->value, len);
    text[len] = 0;
    *minor = 0;
    *out = make_name(text);
    return 0;
}

OM_uint32 gss_release_name(OM_uint32* minor, fake_name** name)
{
    *minor = 0;
    if (*name)
    {
        free((*name)->text);
        fake_free(*name);
        *name = NULL;
    }
    return 0;
}

OM_uint32 gss_acquire_cred(OM_uint32* minor, fake_name* name, OM_uint32 t, void* mechs, int usage, fake_cred** out,
                           void* actual, OM_uint32* rec)
{
    (void)t;
    (void)mechs;
    (void)usage;
    (void)actual;
    (void)rec;
    *minor = 0;
    *out = fake_alloc(sizeof(**out));
    (*out)->text = strdup(name ? name->text : "default@FAKE");
    return 0;
}

OM_uint32 gss_release_cred(OM_uint32* minor, fake_cred** cred)
{
    *minor = 0;
    if (*cred)
    {
        free((*cred)->text);
        fake_free(*cred);
        *cred = NULL;
    }
    return 0;
}

OM_uint32 gss_inquire_cred(OM_uint32* minor, fake_cred* cred, fake_name** name, OM_uint32* l, int* u, void* m)
{
    (void)l;
    (void)u;
    (void)m;
    if (g_values[FAKE_FAIL_INQUIRE_CRED])
    {
        *minor = 7;
        return 0x000D0000u;
    }
    *minor = 0;
    *name = make_name(cred->text);
    return 0;
}

OM_uint32 gss_display_name(OM_uint32* minor, fake_name* name, buffer_desc* out, void** type)
{
    (void)type;
    if (g_values[FAKE_FAIL_DISPLAY_NAME])
    {
        *minor = 8;
        return 0x00020000u;
    }
    *minor = 0;
    fill(out, name->text);
    return 0;
}

OM_uint32 gss_release_buffer(OM_uint32* minor, buffer_desc* buffer)
{
    *minor = 0;
    fake_free(buffer->value);
    buffer->value = NULL;
    buffer->length = 0;
    return 0;
}

OM_uint32 gss_display_status(OM_uint32* minor, OM_uint32 value, int type, void* mech, OM_uint32* context,
                             buffer_desc* out)
{
    (void)mech;
    char text[64];
    if (g_values[FAKE_FAIL_DISPLAY_STATUS])
    {
        *minor = 0;
        return 0x00050000u;
    }
    snprintf(text, sizeof(text), "fake %s %u", type == 1 ? "status" : "mech", value);
    fill(out, text);
    *minor = 0;
    *context = 0;
    return 0;
}

OM_uint32 gss_init_sec_context(OM_uint32* minor, fake_cred* cred, fake_ctx** ctx, fake_name* target, void* mech,
                               OM_uint32 req, OM_uint32 t, void* cb, buffer_desc* in, void** actual, buffer_desc* out,
                               OM_uint32* ret, OM_uint32* rec)
{
    (void)cred;
    (void)target;
    (void)mech;
    (void)t;
    (void)cb;
    (void)in;
    (void)actual;
    (void)rec;
    *minor = 0;
    g_values[FAKE_LAST_REQ_FLAGS] = req;
    if (!*ctx)
        *ctx = fake_alloc(sizeof(**ctx));
    ++(*ctx)->steps;
    if (ret)
        *ret = 0;
    if ((OM_uint32)(*ctx)->steps < g_values[FAKE_INIT_STEPS])
    {
        fill(out, "initiator token");
        return 1;
    }
    if ((*ctx)->steps == 1)
        fill(out, "initiator token");
    if (ret)
        *ret = g_values[FAKE_INIT_RET_FLAGS];
    return 0;
}

OM_uint32 gss_accept_sec_context(OM_uint32* minor, fake_ctx** ctx, fake_cred* cred, buffer_desc* in, void* cb,
                                 fake_name** src, void** mech, buffer_desc* out, OM_uint32* ret, OM_uint32* rec,
                                 fake_cred** deleg)
{
    (void)cred;
    (void)in;
    (void)cb;
    (void)src;
    (void)mech;
    (void)ret;
    (void)rec;
    (void)deleg;
    *minor = 0;
    if (!*ctx)
        *ctx = fake_alloc(sizeof(**ctx));
    ++(*ctx)->steps;
    if ((OM_uint32)(*ctx)->steps < g_values[FAKE_ACCEPT_STEPS])
    {
        fill(out, "acceptor token");
        return 1;
    }
    return 0;
}

OM_uint32 gss_delete_sec_context(OM_uint32* minor, fake_ctx** ctx, buffer_desc* out)
{
    (void)out;
    *minor = 0;
    fake_free(*ctx);
    *ctx = NULL;
    return 0;
}

OM_uint32 gss_inquire_context(OM_uint32* minor, fake_ctx* ctx, fake_name** src, fake_name** targ, OM_uint32* l,
                              void** mech, OM_uint32* flags, int* local, int* open)
{
    (void)ctx;
    (void)targ;
    (void)l;
    (void)mech;
    (void)flags;
    (void)local;
    (void)open;
    if (g_values[FAKE_FAIL_INQUIRE_CONTEXT])
    {
        *minor = 9;
        return 0x000D0000u;
    }
    *minor = 0;
    *src = make_name("client@FAKE");
    return 0;
}
