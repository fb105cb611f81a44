/*
 * Converts a source type; the initialisers follow the member order, code before name.
 */
#include "models/source_type_dto.h"

#include "utils/json_utils.h"

using namespace json_utils;

SourceTypeDto SourceTypeDto::fromJson(const boost::json::object &json)
{
    return SourceTypeDto {toStr(field(json, "code")), toStr(field(json, "name"))};
}
