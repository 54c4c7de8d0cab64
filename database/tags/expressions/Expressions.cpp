#include "database/tags/expressions/Expressions.h"
