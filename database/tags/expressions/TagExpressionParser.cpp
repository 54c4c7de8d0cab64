#include "database/tags/expressions/TagExpressionParser.h"
