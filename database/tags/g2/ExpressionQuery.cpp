#include "database/tags/g2/ExpressionQuery.h"
