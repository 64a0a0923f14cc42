#pragma once

#include "bind_failure.h"

// Application-wide settings the window is laid out for: title, style and fonts.
void InitializeApplication();

// Binds the card library; without it the reason goes to standard error, and the window still
// opens, reports the library error and tells the user why in a box (LibraryFailureText).
bool BindCardLibrary(zavel_ox952::TBindFailure &failure);
