#pragma once
// Conversions between decoded ASN.1 elements and plain values: object
// identifiers to dotted text and back, INTEGER contents to a number, and
// UTCTime / GeneralizedTime contents to seconds since 1970. Stateless.

#include "pki/crypto/Asn1.h"
#include "pki/crypto/ByteArray.h"
#include "pki/crypto/TextBuffer.h"

#include <cstddef>
#include <cstdint>

namespace Brix::Pki
{

/// An INTEGER's content octets accumulated into 32 bits; false for another tag.
bool Asn1IntegerToInt(const ASN1& element, int32_t* value);

/// Dotted text of an OBJECT IDENTIFIER's content. With a null buffer the text
/// length (without terminator) goes to `size`; with a buffer of `size`
/// characters the zero-terminated text is written, failing when it does not
/// fit. Fails for empty content, a non-minimal arc (first octet 0x80), an arc
/// beyond 32 bits and content that ends inside an arc.
bool OidToText(const ASN1& element, char* buffer, size_t* size);
/// The same text in wide characters; an unfinished last arc is dropped.
bool OidToWideText(const ASN1& element, wchar_t* buffer, size_t* size);
bool OidToOidString(const ASN1& element, OidString& text);
/// Replaces `*text` (freeing the old one) by a new heap wide string; on
/// failure the caller's string is left alone.
bool OidToWideString(const ASN1& element, wchar_t** text);

/// The DER OBJECT IDENTIFIER (06, length, content) of a dotted text.
bool OidTextToDer(const char* text, ByteArray& output);
/// One arc in 7-bit groups, most significant first; false unless 0 <= value <= INT32_MAX.
bool EncodeOidArc(int64_t value, ByteArray& output);

/// Base-10 parsing with the C library's rules; false for null text or a
/// value outside the signed 64-bit range (above 255 for the byte).
bool ParseDecimalInt64(const char* text, int64_t* value);
bool ParseDecimalByte(const char* text, uint8_t* value);

/// Seconds since 1970 of a UTCTime or GeneralizedTime content (the tag is
/// not checked), with fractions of a second and zone offsets.
bool Asn1TimeToUnixSeconds(const ASN1& element, int64_t* seconds);

}  // namespace Brix::Pki
