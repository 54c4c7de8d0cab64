#pragma once

#include <locale.h>

/// The process-wide C locale object for locale-independent number conversion
/// (strtod_l and the like). Created once on first use, never changed.
class CLocaleObject
{
public:
    static locale_t Get();
};
