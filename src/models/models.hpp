#pragma once

// Every shared record and enumeration, with the JSON entry points:
//
//   json::to_json(value)                    -> std::string (compact, all members)
//   json::from_json_text<T>(text)           -> Result<T>   (errors end " at line L column C")
//   json::from_value<T>(const json::Value&) -> Result<T>   (a parsed command argument)
//
// T is any record or enumeration here, or std::vector / std::optional of one
// (an absent optional writes null). json::wire_name(e) gives an
// enumeration's string. See src/models/README.md.

#include "json/json.hpp"
#include "models/backend.hpp"
#include "models/bootstrap.hpp"
#include "models/collection.hpp"
#include "models/collection_io.hpp"
#include "models/enums.hpp"
#include "models/info.hpp"
#include "models/library.hpp"
#include "models/playback.hpp"
#include "models/playlist.hpp"
#include "models/settings.hpp"
