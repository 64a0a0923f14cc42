#pragma once

// Application-wide settings the window is laid out for: title, style and fonts.
void InitializeApplication();

// Binds the card library; without it the window still opens and reports the library error, and
// the loader's reason goes to standard error.
void BindCardLibrary();
