// Every named attribute id of the user-agent interface.
#pragma once
#include "uaapi/attr_bodypart.h"
#include "uaapi/attr_dorn.h"
#include "uaapi/attr_entry.h"
#include "uaapi/attr_folder.h"
#include "uaapi/attr_header.h"
#include "uaapi/attr_id.h"
#include "uaapi/attr_recipient.h"
#include "uaapi/attr_user.h"
