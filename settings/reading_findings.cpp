// The one hook through which the readers report what they drop, cut or read otherwise.
#include "settings/reading_findings.h"

FindingHook findingHook = nullptr;
