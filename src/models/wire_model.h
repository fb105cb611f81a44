#pragma once

// Every record that crosses the wire, and the readers that build them:
//   json_utils::recordFromBytes<MessageDto>(body)
//   json_utils::recordListFromBytes<ConversationDto>(body)
// both throw JsonConversionError on malformed JSON or a wrong structure.

#include "models/contact_dto.h"
#include "models/conversation_dto.h"
#include "models/hub_requests.h"
#include "models/message_dto.h"
#include "models/reaction_dto.h"
#include "models/source_type_dto.h"
#include "models/wire_enums.h"
#include "utils/json_utils.h"
