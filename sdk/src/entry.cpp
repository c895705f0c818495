#include "sdk/factory.h"

// The module file's single export.
extern "C" __attribute__((visibility("default"))) int32_t MP_GetFactory(void** factory) {
    *factory = static_cast<mp::IMpFactory2*>(&MpFactory::instance());
    return mp::kOk;
}
