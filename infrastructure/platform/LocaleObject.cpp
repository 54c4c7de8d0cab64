#include "infrastructure/platform/LocaleObject.h"

locale_t CLocaleObject::Get()
{
    // An empty category set with no base yields the C locale.
    static const locale_t locale = newlocale(0, "", static_cast<locale_t>(nullptr));
    return locale;
}
