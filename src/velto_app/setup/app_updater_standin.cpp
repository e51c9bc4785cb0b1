#include "velto_app/setup/app_updater.h"

void shutdownPublishedCorpusFetch() {}
