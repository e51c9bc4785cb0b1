#include "velto_platform/common/product.h"

namespace Velto {
const char* productName() { return kProductName; }
const char* version() { return kVersion; }
} // namespace Velto
