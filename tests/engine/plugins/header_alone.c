/* The interface header alone, compiled for a 32-bit target by the build. */
#include "engine/plugins/PluginInterface.h"

typedef int headerCompilesAlone;
