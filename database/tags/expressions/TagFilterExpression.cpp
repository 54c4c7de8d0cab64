#include "database/tags/expressions/TagFilterExpression.h"
