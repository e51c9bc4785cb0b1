#pragma once
// The published corpus's sizes, read once from its manifest on a thread of its own: the setup
// and settings screens ask every frame and never wait.
#include <optional>

#include "velto_core/maintenance/dict_management.h"

namespace CorpusOffer {

// The manifest's sizes once read (ok false when it gave none); nullopt while it is being read.
std::optional<DictManagement::CorpusSizes> published();

} // namespace CorpusOffer
