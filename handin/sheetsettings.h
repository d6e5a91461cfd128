#pragma once

#include "handin/handinoptions.h"

// How the sheets are made as the window's choices were last saved (see Setting).
HandInOptions savedHandInOptions();
