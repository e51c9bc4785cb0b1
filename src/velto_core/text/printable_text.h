#pragma once
// The escaping of outside texts for messages lives beside the logger (every library uses it).
#include "brisktrace/printable_text.h"
