/*
 * Defines one global string, empty until some code assigns to it.
 */
#include "core/app/appglobals.h"

std::string g_strCaption;
