// The JSON forms of what identify and info find, for the command, the
// batch and any host that speaks JSON.  The field names are the ones
// docs/identify.md and the manual page use.
#ifndef MACWP_FEATURES_INFO_METADATA_JSON_H
#define MACWP_FEATURES_INFO_METADATA_JSON_H

#include <nlohmann/json.hpp>

#include "features/info/document_info.h"
#include "features/identify/identify.h"
#include "hostcore/macbinary.h"

namespace macwp::writers {

// The header's fields; null when there is no header.
nlohmann::ordered_json MacBinaryJson(const hostcore::MacBinaryHeader &header);
// One object per file: the verdict, its reason and the evidence.
nlohmann::ordered_json IdentificationJson(const Identification &id);
// One object: the size, the header and what the decode found.
nlohmann::ordered_json DocumentInfoJson(const DocumentInfo &info);

}  // namespace macwp::writers

#endif
