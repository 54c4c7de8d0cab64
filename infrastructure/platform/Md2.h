#pragma once
// The MD2 message digest (RFC 1319) over a context that the caller owns. The
// crypto library no longer offers it, yet old certificates are signed with it.

#include <stddef.h>
#include <stdint.h>

/// MD2 computation state; a plain structure, copyable as bytes.
struct CMd2Context
{
    uint8_t state[16];
    uint8_t checksum[16];
    uint8_t buffer[16];
    uint32_t count;  ///< bytes waiting in the buffer (total length modulo 16)

    /// Clears state, checksum and count. 1 when no context is given, else 0.
    static int Init(CMd2Context* context);

    /// Appends `length` bytes of `data`. The context must be valid.
    static void Update(CMd2Context* context, const void* data, size_t length);

    /// Pads, appends the checksum and writes the 16-byte digest to `output`.
    /// 1 when the context or the output is missing, 2 when `length` is below
    /// 16 (nothing is written), else 0. Init the context again before reuse.
    static int Final(CMd2Context* context, uint8_t* output, size_t length);

    /// One 16-byte block step; `block` may be the context's own checksum.
    static void Transform(CMd2Context* context, const uint8_t* block);
};
