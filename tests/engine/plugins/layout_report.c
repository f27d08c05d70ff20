/* Reports the record layout as this C compiler sees it. */
#include <stddef.h>

#include "LayoutList.h"
#include "TestPlugin.h"

MARVANE_PLUGIN_EXPORT int32_t isVeskoDLL;

#define REPORT_FIELD(type, field) (int32_t)offsetof(type, field),
#define REPORT_SIZE(type) (int32_t)sizeof(type),

MARVANE_PLUGIN_EXPORT const int32_t layoutValues[] = {MARVANE_LAYOUT_FIELDS(REPORT_FIELD, REPORT_SIZE)};
MARVANE_PLUGIN_EXPORT const int32_t layoutCount = sizeof layoutValues / sizeof layoutValues[0];
