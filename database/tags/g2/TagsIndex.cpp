#include "database/tags/g2/TagsIndex.h"
