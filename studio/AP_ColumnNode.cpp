// The handler of a table's column.
#include "studio/AP_ColumnNode.h"
