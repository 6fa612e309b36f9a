// The document library: documents, category trees, storage settings and usage, and the streamed transfers.
#pragma once
#include "core/http.hpp"

namespace tarnwell {

void register_document_routes(Api& api);

}  // namespace tarnwell
