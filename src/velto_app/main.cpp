#include <cstdio>

#include "velto_platform/common/product.h"

int main() {
    std::printf("%s %s\n", Velto::productName(), Velto::version());
    return 0;
}
