// Placeholder until the page is built: returns to the menu at once.
#include "pages/pages.h"

void ArchiversPage() {}
