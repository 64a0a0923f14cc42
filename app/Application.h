#pragma once

// Application-wide settings the window is laid out for: title, style and fonts.
void InitializeApplication();
