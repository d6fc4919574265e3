#pragma once
// The four editing pages that the main menu opens.
void StartupPage();
void PlayerConfigsPage();
void RipperSetupPage();
void ArchiversPage();
