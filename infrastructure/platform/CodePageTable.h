#pragma once
// The constant table of Windows code pages: a row's index is what the
// code-page services hand out and take back, so the row order is fixed.

#include <stdint.h>

struct CodePageRow
{
    uint32_t codePage;
    const char* firstAlias;   ///< null where there is none
    const char* secondAlias;  ///< null where there is none
    const char* converter;    ///< iconv name; null where the system has no converter
};

extern const CodePageRow kCodePageTable[];
extern const uint32_t kCodePageTableSize;
